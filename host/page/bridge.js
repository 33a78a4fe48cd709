// The page's only way to the host. Calls travel as text in DOM events to the relay in the
// host's isolated script world, which alone holds the message handler and the run key: a
// line of JSON naming the call, then the arguments as JSON, which nothing on the way parses.
// Long arguments follow the call's line as pieces, one event each, so that no one here has to
// join them into one string: the relay carries them on in parts of a bounded size.
(() => {
  // Taken before any page code could replace it.
  const fetch = window.fetch.bind(window);
  const pending = new Map();
  let nextId = 1;
  // WebKit may start the two worlds' scripts in either order: calls wait for the relay.
  let waiting = [];
  // Above this length a text goes as a piece, which the relay does not have to search.
  const PIECE_FROM = 1 << 16;

  const dispatch = (type, detail) => window.dispatchEvent(new CustomEvent(type, { detail }));
  const send = ({ id, cmd, args }) => {
    if (typeof args === 'string') return dispatch('ritmora:call', `${JSON.stringify({ id, cmd })}\n${args}`);
    dispatch('ritmora:call', JSON.stringify({ id, cmd, pieces: args.length }));
    args.forEach((piece) => dispatch('ritmora:piece', piece));
  };

  window.addEventListener('ritmora:relay-ready', () => {
    const queued = waiting ?? [];
    waiting = null;
    queued.forEach(send);
  });

  // A large answer waits in the host for one fetch from its scheme. Parsed from the response's
  // bytes it never becomes a string in the page, and skips the copies a script-message reply
  // makes of one on both sides.
  const fetchHeld = (address) =>
    fetch(address, { cache: 'no-store' }).then(
      (response) => (response.ok ? response.json() : Promise.reject(`the host's answer was gone (${response.status})`)),
      (error) => Promise.reject(String(error?.message ?? error)),
    );

  window.addEventListener('ritmora:reply', (event) => {
    if (typeof event.detail !== 'string') return;
    const { id, ok, value, held } = JSON.parse(event.detail);
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (held !== undefined) fetchHeld(held).then(call.resolve, call.reject);
    else if (ok) call.resolve(value);
    else call.reject(value);
  });

  // `argsJson` is the arguments' JSON text, or a list of texts that joined make it.
  const invokeJson = (cmd, argsJson) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const args = typeof argsJson === 'string' && argsJson.length >= PIECE_FROM ? [argsJson] : argsJson;
      if (waiting) waiting.push({ id, cmd, args });
      else send({ id, cmd, args });
    });

  const invoke = (cmd, args = {}) => invokeJson(cmd, JSON.stringify(args) ?? '');

  // invokeJson lets a caller that keeps a large value's text send it without serialising it
  // again; the text is no more trusted than any other, since the host parses every message.
  Object.defineProperty(window, '__RITMORA__', { value: Object.freeze({ invoke, invokeJson }) });
  window.dispatchEvent(new CustomEvent('ritmora:bridge-ready'));
})();
