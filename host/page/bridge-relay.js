// Runs in the host's isolated script world, top frame only: page code never sees the
// message handler or the run key, and other frames cannot reach either.
(() => {
  const RUN_KEY = '@RUN_KEY@';
  // Under WebDriver a call may name its own key, so tests can show that a wrong one is refused.
  const CALLER_MAY_SET_KEY = '@AUTOMATION@' === 'true';
  const handler = window.webkit.messageHandlers.ritmora;

  const reply = (id, ok, json) =>
    window.dispatchEvent(new CustomEvent('ritmora:reply', { detail: `{"id":${id},"ok":${ok},"value":${json}}` }));

  // Only the first line is read: the arguments go on to the host as the page wrote them, and
  // the host parses and checks the whole message. The run key comes last, where a duplicate
  // slipped into the arguments cannot take its place.
  window.addEventListener('ritmora:call', (event) => {
    if (typeof event.detail !== 'string') return;
    const lineEnd = event.detail.indexOf('\n');
    let call;
    try {
      call = JSON.parse(lineEnd < 0 ? event.detail : event.detail.slice(0, lineEnd));
    } catch {
      return;
    }
    if (!Number.isSafeInteger(call?.id)) return;
    const key = CALLER_MAY_SET_KEY && typeof call.key === 'string' ? call.key : RUN_KEY;
    const args = lineEnd < 0 ? '' : event.detail.slice(lineEnd + 1);
    const message = `{"cmd":${JSON.stringify(call.cmd) ?? 'null'},${args ? `"args":${args},` : ''}"key":${JSON.stringify(key)}}`;
    // The host answers with JSON text, passed on unparsed.
    handler.postMessage(message).then(
      (json) => reply(call.id, true, json),
      (error) => reply(call.id, false, JSON.stringify(String(error?.message ?? error))),
    );
  });

  // Whichever world starts second completes the handshake.
  const announce = () => window.dispatchEvent(new CustomEvent('ritmora:relay-ready'));
  window.addEventListener('ritmora:bridge-ready', announce);
  announce();
})();
