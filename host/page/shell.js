// Hands clicks on "_blank" links with an outside address to the default application.
(() => {
  const { invoke } = window.__RITMORA__;
  const OPENED_PREFIXES = ['http://', 'https://', 'mailto:', 'tel:'];

  const nearestLink = (node) => {
    for (let element = node instanceof Element ? node : node?.parentElement; element; element = element.parentElement) {
      if (element.tagName.toLowerCase() === 'a') return element;
    }
    return null;
  };

  const onClick = (event) => {
    const link = nearestLink(event.target);
    if (!link) return;
    const href = typeof link.href === 'string' ? link.href : '';
    if (!href || !OPENED_PREFIXES.some((prefix) => href.startsWith(prefix))) return;
    if (link.target !== '_blank') return;
    invoke('shellOpen', { path: href }).catch(() => {});
    event.preventDefault();
  };

  const install = () => document.body?.addEventListener('click', onClick);
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', install, { once: true });
  else install();
})();
