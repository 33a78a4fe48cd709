// Runs in the host's isolated script world, top frame only: page code never sees the
// message handler or the run key, and other frames cannot reach either.
(() => {
  const RUN_KEY = '@RUN_KEY@';
  // Under WebDriver a call may name its own key, so tests can show that a wrong one is refused.
  const CALLER_MAY_SET_KEY = '@AUTOMATION@' === 'true';
  const handler = window.webkit.messageHandlers.ritmora;
  // The engine copies a message on both sides in one go: a longer call goes in parts of this
  // many characters, the next one once the host has taken the last, so no frame waits on it.
  const PART_CHARS = 1 << 18;

  const dispatchReply = (detail) => window.dispatchEvent(new CustomEvent('ritmora:reply', { detail }));
  const reply = (id, ok, json) => dispatchReply(`{"id":${id},"ok":${ok},"value":${json}}`);
  const settle = (id, sent) =>
    // The host answers with JSON text, passed on unparsed, or with where the page fetches a
    // large answer from, once.
    sent.then(
      (answer) =>
        typeof answer === 'string'
          ? reply(id, true, answer)
          : dispatchReply(JSON.stringify({ id, ok: true, held: String(answer?.held) })),
      (error) => reply(id, false, JSON.stringify(String(error?.message ?? error))),
    );

  // Where each part of `texts` joined ends, as [text, offset] pairs, never between the two
  // halves of a surrogate pair, which the host could not turn into UTF-8 apart.
  const partEnds = (texts) => {
    const ends = [];
    let room = PART_CHARS;
    texts.forEach((text, index) => {
      let at = 0;
      while (text.length - at > room) {
        at += room;
        const code = text.charCodeAt(at - 1);
        if (code >= 0xd800 && code <= 0xdbff) at--;
        ends.push([index, at]);
        room = PART_CHARS;
      }
      room -= text.length - at;
    });
    if (room < PART_CHARS) ends.push([texts.length - 1, texts.at(-1).length]);
    return ends;
  };

  // Calls not yet handed over in full, oldest first: each waits for the ones before it.
  const outbox = [];
  let nextSplit = 1;
  // The reply to the last part posted, while the host has not yet taken it.
  let partInFlight = null;
  // While the page is closing, every part goes at once: the page's answer to the close must
  // reach the host after the whole of a write made on the way out.
  let closing = false;

  const partText = (call) => {
    const index = call.next;
    const [fromText, fromOffset] = index === 0 ? [0, 0] : call.ends[index - 1];
    const [toText, toOffset] = call.ends[index];
    const slices = [];
    for (let t = fromText; t <= toText; t++) {
      slices.push(call.texts[t].slice(t === fromText ? fromOffset : 0, t === toText ? toOffset : undefined));
    }
    return `#${call.split},${index},${call.ends.length}\n${slices.join('')}`;
  };

  const pump = () => {
    while (outbox.length > 0 && (closing || !partInFlight)) {
      const call = outbox[0];
      if (!call.ends) {
        outbox.shift();
        settle(call.id, handler.postMessage(call.text));
        continue;
      }
      const sent = handler.postMessage(partText(call));
      if (++call.next === call.ends.length) {
        outbox.shift();
        settle(call.id, sent);
        continue;
      }
      partInFlight = sent;
      sent.then(
        () => {
          if (partInFlight !== sent) return;
          partInFlight = null;
          pump();
        },
        (error) => {
          // The host has dropped the call; its other parts would be refused as well.
          if (outbox[0] === call) outbox.shift();
          if (partInFlight === sent) partInFlight = null;
          settle(call.id, Promise.reject(error));
          pump();
        },
      );
    }
  };

  const hold = (id, cmd, key, args) => {
    const head = `{"cmd":${JSON.stringify(cmd) ?? 'null'},${args.length > 0 ? '"args":' : ''}`;
    const tail = `${args.length > 0 ? ',' : ''}"key":${JSON.stringify(key)}}`;
    const texts = [head, ...args, tail];
    const length = texts.reduce((sum, text) => sum + text.length, 0);
    if (length <= PART_CHARS) outbox.push({ id, text: texts.join('') });
    else outbox.push({ id, texts, ends: partEnds(texts), next: 0, split: nextSplit++ });
    pump();
  };

  // A call whose arguments come as pieces, while they arrive.
  let gathering = null;

  // Only the first line is read: the arguments go on to the host as the page wrote them, and
  // the host parses and checks the whole message. The run key comes last, where a duplicate
  // slipped into the arguments cannot take its place.
  window.addEventListener('ritmora:call', (event) => {
    gathering = null;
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
    if (lineEnd < 0 && Number.isSafeInteger(call.pieces) && call.pieces > 0) {
      gathering = { id: call.id, cmd: call.cmd, key, left: call.pieces, pieces: [] };
      return;
    }
    const args = lineEnd < 0 ? '' : event.detail.slice(lineEnd + 1);
    hold(call.id, call.cmd, key, args ? [args] : []);
  });

  window.addEventListener('ritmora:piece', (event) => {
    if (!gathering || typeof event.detail !== 'string') return;
    gathering.pieces.push(event.detail);
    if (--gathering.left > 0) return;
    const { id, cmd, key, pieces } = gathering;
    gathering = null;
    hold(
      id,
      cmd,
      key,
      pieces.filter((piece) => piece.length > 0),
    );
  });

  const close = () => {
    closing = true;
    pump();
    // Should the page stay after all, parts go one at a time again.
    setTimeout(() => {
      closing = false;
    });
  };
  window.addEventListener('beforeunload', close);
  window.addEventListener('pagehide', close);

  // Whichever world starts second completes the handshake.
  const announce = () => window.dispatchEvent(new CustomEvent('ritmora:relay-ready'));
  window.addEventListener('ritmora:bridge-ready', announce);
  announce();
})();
