// Runs in the host's isolated script world, top frame only: page code never sees the
// message handler or the run key, and other frames cannot reach either.
(() => {
  const RUN_KEY = '@RUN_KEY@';
  // Under WebDriver a call may name its own key, so tests can show that a wrong one is refused.
  const CALLER_MAY_SET_KEY = '@AUTOMATION@' === 'true';
  const handler = window.webkit.messageHandlers.ritmora;

  const reply = (id, ok, json) =>
    window.dispatchEvent(new CustomEvent('ritmora:reply', { detail: `{"id":${id},"ok":${ok},"value":${json}}` }));

  window.addEventListener('ritmora:call', (event) => {
    if (typeof event.detail !== 'string') return;
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch {
      return;
    }
    if (!Number.isSafeInteger(call?.id)) return;
    const key = CALLER_MAY_SET_KEY && typeof call.key === 'string' ? call.key : RUN_KEY;
    // The host answers with JSON text, passed on unparsed.
    handler.postMessage(JSON.stringify({ key, cmd: call.cmd, args: call.args })).then(
      (json) => reply(call.id, true, json),
      (error) => reply(call.id, false, JSON.stringify(String(error?.message ?? error))),
    );
  });

  // Whichever world starts second completes the handshake.
  const announce = () => window.dispatchEvent(new CustomEvent('ritmora:relay-ready'));
  window.addEventListener('ritmora:bridge-ready', announce);
  announce();
})();
