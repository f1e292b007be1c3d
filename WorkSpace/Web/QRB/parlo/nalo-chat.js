// The chat pages' common part: the protocol's line shapes and the link to the server's
// web-chat endpoint (/chat/ of this site). Used by the visitor's page and the staff console.
'use strict';

const NaloChat = (() => {
  // Splits argument text into comma fields: blanks before a field are skipped, a field in
  // double quotes may hold commas, and two double quotes inside it stand for one.
  function fields(text) {
    const result = [];
    let at = 0;
    const skipBlanks = () => { while (at < text.length && (text[at] === ' ' || text[at] === '\t')) ++at; };
    while (true) {
      skipBlanks();
      if (at >= text.length) break;
      if (text[at] === ',') {
        result.push('');
        ++at;
        continue;
      }
      let field = '';
      if (text[at] === '"') {
        ++at;
        while (at < text.length) {
          if (text[at] === '"') {
            if (text[at + 1] === '"') { field += '"'; at += 2; continue; }
            ++at;
            break;
          }
          field += text[at++];
        }
      } else {
        const comma = text.indexOf(',', at);
        const end = comma < 0 ? text.length : comma;
        field = text.slice(at, end);
        at = end;
      }
      result.push(field);
      skipBlanks();
      if (text[at] === ',') ++at;
    }
    return result;
  }

  // A text as one quoted field.
  function quote(text) {
    return '"' + String(text).replace(/"/g, '""') + '"';
  }

  // A text fit for one command line: no line breaks or other control characters.
  function oneLine(text) {
    return String(text).replace(/[\u0000-\u001f\u007f]+/g, ' ').trim();
  }

  // A received line as {kind, name, args}: kind 'note' for "#name args", 'ok' for
  // "+OK args", 'error' for "-ERR code,text" (with code and text), 'other' otherwise.
  function parseLine(line) {
    if (line.startsWith('#')) {
      const space = line.indexOf(' ');
      return space < 0 ? {kind: 'note', name: line.slice(1), args: ''}
                       : {kind: 'note', name: line.slice(1, space), args: line.slice(space + 1)};
    }
    if (line === '+OK' || line.startsWith('+OK ')) return {kind: 'ok', args: line.slice(4)};
    const error = /^-ERR (\d+),?(.*)$/.exec(line);
    if (error) return {kind: 'error', code: Number(error[1]), text: error[2]};
    return {kind: 'other', args: line};
  }

  // "#msg" fields: call, number, time (seconds), sender id, via-group, name, ..., text.
  function parseMessage(args) {
    const f = fields(args);
    return {call: Number(f[0]), number: Number(f[1]), time: Number(f[2]), sender: f[3] || '',
            via: f[4] || '', name: f[5] || '', text: f[9] || ''};
  }

  // "#inp call,sender,rest": the rest is passed on as the sender wrote it.
  function parseTyping(args) {
    const first = args.indexOf(',');
    const second = first < 0 ? -1 : args.indexOf(',', first + 1);
    if (second < 0) return {call: Number(args.slice(0, first < 0 ? undefined : first)), sender: '', state: ''};
    return {call: Number(args.slice(0, first)), sender: args.slice(first + 1, second), state: args.slice(second + 1)};
  }

  // Whether an "#inp" state says the sender is typing (our pages send 1 and 0).
  function isTyping(state) {
    const value = state.trim();
    return value !== '' && value !== '0';
  }

  // Hours and minutes of a server clock value, in the viewer's time zone.
  function clockText(seconds) {
    const time = seconds > 0 ? new Date(seconds * 1000) : new Date();
    return time.toLocaleTimeString('ja-JP', {hour: '2-digit', minute: '2-digit'});
  }

  class LoginError extends Error {
    constructor(status, text) {
      super(text);
      this.status = status;
    }
  }

  // POST /chat/login with {user, password} or {guest}: {key, user}, or a LoginError.
  async function login(body, base = '/chat') {
    let answer;
    try {
      answer = await fetch(base + '/login', {
        method: 'POST', cache: 'no-store',
        headers: {'Content-Type': 'application/json'}, body: JSON.stringify(body),
      });
    } catch (failure) {
      throw new LoginError(0, 'network');
    }
    let json = {};
    try { json = await answer.json(); } catch (failure) { /* an answer that is not JSON */ }
    if (!answer.ok || typeof json.key !== 'string') throw new LoginError(answer.status, json.error || '');
    return json;
  }

  const kRetryDelays = [1000, 2000, 4000, 8000, 15000, 30000];

  // One relay session's lines both ways: a WebSocket first, long polling when the socket
  // cannot be had; after a loss it comes back with the same key, waiting longer each time.
  // onLine(line) gets every output line; onState(state, detail) hears 'connecting',
  // 'online', 'reconnecting' (detail: milliseconds until the next try) and 'closed'
  // (the session is gone); onResumed() is called once the link is back after a loss that
  // may have lost lines on the way: a WebSocket's (the pages then ask for the call's recent
  // log). Polls lose nothing: each acknowledges the lines received so far, and the server
  // answers again what a lost poll was given.
  class Link {
    constructor(key, {onLine = () => {}, onState = () => {}, onResumed = () => {}, base = '/chat'} = {}) {
      this.key = key;
      this.onLine = onLine;
      this.onState = onState;
      this.onResumed = onResumed;
      this.base = base;
      this.outbox = [];
      this.state = '';
      this.failures = 0;          // losses in a row
      this.socketRefused = 0;     // sockets that never opened, in a row
      this.socket = null;
      this.polling = false;
      this.posting = false;
      this.pollAborts = new Set();
      this.resuming = false;     // lost, and the page not yet told that the link is back
      this.socketLost = false;   // the loss may have lost lines (a WebSocket's, or polls' given up for one)
      this.seq = 0;              // the lines the polls received so far
      this.retryTimer = 0;
      this.closed = false;
      this.sendTimer = 0;
      this.onOnline = () => { if (this.state === 'reconnecting') this.reconnectNow(); };
      window.addEventListener('online', this.onOnline);
    }

    start() {
      this.connect();
    }

    // Queues one command line (line breaks removed) and sends it as soon as the link allows.
    send(line) {
      if (this.closed) return;
      this.outbox.push(oneLine(line));
      this.flush();
    }

    // Ends the session ("quit") and the link. On a page that goes away the line goes out
    // as a beacon, which outlives the page.
    quit({leavingPage = false} = {}) {
      if (this.closed) return;
      if (leavingPage && navigator.sendBeacon) {
        const body = new Blob([JSON.stringify({key: this.key, line: 'quit'})], {type: 'application/json'});
        navigator.sendBeacon(this.base + '/send', body);
      } else if (this.socket && this.socket.readyState === WebSocket.OPEN) {
        this.socket.send('quit');
      } else {
        fetch(this.base + '/send', {method: 'POST', headers: {'Content-Type': 'application/json'},
                                    body: JSON.stringify({key: this.key, line: 'quit'}), keepalive: true})
          .catch(() => {});
      }
      this.stop();
    }

    // Drops the link without ending the session.
    stop() {
      this.closed = true;
      this.setState('closed');
      this.teardown();
      window.removeEventListener('online', this.onOnline);
    }

    teardown() {
      clearTimeout(this.retryTimer);
      if (this.socket) {
        const socket = this.socket;
        this.socket = null;
        socket.onclose = socket.onmessage = socket.onerror = socket.onopen = null;
        socket.close();
      }
      for (const abort of this.pollAborts) abort.abort();
      this.polling = false;
    }

    setState(state, detail) {
      if (this.state === state && state !== 'reconnecting') return;
      this.state = state;
      this.onState(state, detail);
    }

    connect() {
      if (this.closed) return;
      this.setState('connecting');
      if ('WebSocket' in window && this.socketRefused < 2) this.openSocket();
      else this.startPolling();
    }

    openSocket() {
      const address = new URL(this.base + '/ws?key=' + encodeURIComponent(this.key), location.href);
      address.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
      const socket = new WebSocket(address);
      let opened = false;
      this.socket = socket;
      socket.onopen = () => {
        opened = true;
        this.socketRefused = 0;
        this.socketLost = this.socketLost || this.resuming;  // a lost poll's lines do not come this way
        this.online();
        this.resumed();
      };
      socket.onmessage = (event) => this.deliver([String(event.data)]);
      socket.onclose = () => {
        if (this.socket !== socket) return;
        this.socket = null;
        if (this.closed) return;
        if (opened) {
          this.socketLost = true;
          this.lost();
        } else {
          // No socket (a proxy without upgrades, or the key is gone): a poll tells which.
          ++this.socketRefused;
          this.startPolling();
        }
      };
    }

    // The endpoint has answered: the link works.
    online() {
      this.failures = 0;
      this.setState('online');
      this.flush();
    }

    // Handles a loss: tries again after a delay that grows with each loss in a row.
    lost() {
      if (this.closed) return;
      this.teardown();
      const delay = kRetryDelays[Math.min(this.failures, kRetryDelays.length - 1)];
      ++this.failures;
      this.resuming = true;
      this.setState('reconnecting', delay);
      this.retryTimer = setTimeout(() => this.connect(), delay * (0.8 + 0.4 * Math.random()));
    }

    reconnectNow() {
      clearTimeout(this.retryTimer);
      this.connect();
    }

    // The session has ended on the server.
    ended() {
      if (this.closed) return;
      this.stop();
    }

    deliver(lines) {
      for (const line of lines) {
        if (this.closed) return;
        if (line === '#close') {
          this.ended();
          return;
        }
        this.onLine(line);
      }
    }

    // One long poll: {status, lines}, or null when the request failed or was aborted.
    async pollOnce() {
      const abort = new AbortController();
      this.pollAborts.add(abort);
      try {
        const answer = await fetch(this.base + '/poll?key=' + encodeURIComponent(this.key) + '&ack=' + this.seq,
                                   {cache: 'no-store', signal: abort.signal});
        let json = {};
        if (answer.ok) {
          try { json = await answer.json(); } catch (failure) { /* an empty answer */ }
        }
        if (abort.signal.aborted) return null;
        return {status: answer.status, lines: Array.isArray(json.lines) ? json.lines : [],
                seq: Number.isSafeInteger(json.seq) ? json.seq : null};
      } catch (failure) {
        return null;
      } finally {
        this.pollAborts.delete(abort);
      }
    }

    // Handles a poll's answer; false when polling must stop.
    takePollAnswer(answer) {
      if (this.closed || !this.polling) return false;
      if (answer && answer.status === 404) {
        this.ended();
        return false;
      }
      if (!answer || answer.status !== 200) {
        this.polling = false;
        this.lost();
        return false;
      }
      this.online();
      this.deliver(this.unseen(answer));
      this.resumed();
      return true;
    }

    // The lines of a poll's answer that no earlier answer brought (lines answered again
    // after a lost poll come first); notes the answer's seq.
    unseen({lines, seq}) {
      if (seq === null) return lines;
      const seen = Math.max(0, Math.min(lines.length, this.seq - (seq - lines.length)));
      this.seq = Math.max(this.seq, seq);
      return lines.slice(seen);
    }

    async startPolling() {
      if (this.polling || this.closed) return;
      this.polling = true;
      let first = true;
      while (this.polling && !this.closed) {
        const request = this.pollOnce();
        if (first) this.flush();  // queued lines go out behind the poll
        first = false;
        const answer = await request;
        if (!answer && !this.polling) return;  // torn down meanwhile
        if (!this.takePollAnswer(answer)) return;
      }
    }

    // The link is back after a loss: tells the page once.
    resumed() {
      if (!this.resuming) return;
      this.resuming = false;
      if (!this.socketLost) return;
      this.socketLost = false;
      this.onResumed();
    }

    // Sends the queued lines: over the open socket, or one POST after another while polling.
    async flush() {
      if (this.closed) return;
      if (this.socket) {
        if (this.socket.readyState !== WebSocket.OPEN) return;
        while (this.outbox.length) this.socket.send(this.outbox.shift());
        return;
      }
      if (!this.polling || this.posting) return;
      this.posting = true;
      try {
        while (this.outbox.length && !this.closed && !this.socket) {
          const line = this.outbox[0];
          let answer;
          try {
            answer = await fetch(this.base + '/send', {
              method: 'POST', cache: 'no-store', headers: {'Content-Type': 'application/json'},
              body: JSON.stringify({key: this.key, line}),
            });
          } catch (failure) {
            this.lost();
            return;
          }
          this.outbox.shift();
          if (answer.ok) this.online();
          if (answer.status === 404) {
            this.ended();
            return;
          }
          if (!answer.ok) {
            this.onLine('-ERR 0,' + answer.status);
            continue;
          }
          let json = {};
          try { json = await answer.json(); } catch (failure) { /* an empty answer */ }
          this.deliver(Array.isArray(json.lines) ? json.lines : []);
        }
      } finally {
        this.posting = false;
      }
    }
  }

  return {fields, quote, oneLine, parseLine, parseMessage, parseTyping, isTyping, clockText, login,
          LoginError, Link};
})();
