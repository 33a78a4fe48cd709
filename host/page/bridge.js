// The page's only way to the host. Calls travel as text in DOM events to the relay in the
// host's isolated script world, which alone holds the message handler and the run key: a
// line of JSON naming the call, then the arguments as JSON, which nothing on the way parses.
(() => {
  const pending = new Map();
  let nextId = 1;
  // WebKit may start the two worlds' scripts in either order: calls wait for the relay.
  let waiting = [];

  const send = (detail) => window.dispatchEvent(new CustomEvent('ritmora:call', { detail }));

  window.addEventListener('ritmora:relay-ready', () => {
    const queued = waiting ?? [];
    waiting = null;
    queued.forEach(send);
  });

  window.addEventListener('ritmora:reply', (event) => {
    if (typeof event.detail !== 'string') return;
    const { id, ok, value } = JSON.parse(event.detail);
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value);
    else call.reject(value);
  });

  const invokeJson = (cmd, argsJson) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const detail = `${JSON.stringify({ id, cmd })}\n${argsJson}`;
      if (waiting) waiting.push(detail);
      else send(detail);
    });

  const invoke = (cmd, args = {}) => invokeJson(cmd, JSON.stringify(args) ?? '');

  // invokeJson lets a caller that keeps a large value's text send it without serialising it
  // again; the text is no more trusted than any other, since the host parses every message.
  Object.defineProperty(window, '__RITMORA__', { value: Object.freeze({ invoke, invokeJson }) });
  window.dispatchEvent(new CustomEvent('ritmora:bridge-ready'));
})();
