// Hands Ctrl/Shift-clicks and "_blank" clicks on outside links to the default application,
// so such an address never replaces the UI in the window.
(() => {
  const { invoke } = window.__RITMORA__;
  const OPENED_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

  const isLink = (node) => typeof node.tagName === 'string' && node.tagName.toLowerCase() === 'a';

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find(isLink);
    if (!link) return;
    const target = link.getAttribute('target') ?? document.querySelector('base[target]')?.getAttribute('target');
    const href = link.getAttribute('href');
    if (!href || (target !== '_blank' && !event.ctrlKey && !event.shiftKey)) return;
    let url;
    try {
      url = new URL(href, document.baseURI);
    } catch {
      return;
    }
    if (!OPENED_SCHEMES.has(url.protocol)) return;
    event.preventDefault();
    invoke('linkOpen', { url: url.href }).catch(() => {});
  });
})();
