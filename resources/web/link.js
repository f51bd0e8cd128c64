// The phone's link to the desktop, over a secure WebSocket where the browser
// opens one, and otherwise over plain HTTPS on the same origin: replies come
// down a stream of server-sent events, input goes up in POSTed batches. The
// desktop treats both as the same link; so does the page, through `Link`.

import { discard, keep, kept } from './storage.js';

const fallbackStorageKey = 'quillfern.fallback';
// A browser that refuses the desktop's certificate for WebSockets refuses at
// once; an upgrade still pending after this long is either held for the
// user's answer or lost on its way.
const webSocketPatience = 2000;
// How long the page keeps going straight to HTTPS once it had to: a
// WebSocket that failed for a passing reason gets another chance after it.
const fallbackMemory = 24 * 60 * 60 * 1000;
// The desktop closes a link that has been silent for three of these.
const keepAliveInterval = 5000;
// The desktop's limits, in bytes: a WebSocket message and one POST's body.
const lineLimit = 64 * 1024;
const batchLimit = 256 * 1024;
// A POST refused for an ended link races the stream's own account of why
// it ended; this is how long the account is awaited.
const endingGrace = 1000;
// What a WebSocket closed without a close frame reports.
const droppedCode = 1006;
const tooBigCode = 1009;

function fellBackLately() {
  const when = Number(kept(fallbackStorageKey)) || 0;
  const age = Date.now() - when;
  return age >= 0 && age < fallbackMemory;
}

// A browser that keeps nothing tries the WebSocket first every time.
function rememberFallback(when) {
  if (when) keep(fallbackStorageKey, String(when));
  else discard(fallbackStorageKey);
}

// New for every attempt, so that the desktop can say whether this one
// reached it.
function attemptId() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The invitation's query: a pairing secret is presented once, a credential
// on every connection without one.
function invitationQuery({ name, pairing, credential }, attempt) {
  let query = `?name=${encodeURIComponent(name)}`;
  if (pairing) query += `&pair=${encodeURIComponent(pairing)}`;
  else if (credential) query += `&credential=${encodeURIComponent(credential)}`;
  return `${query}&attempt=${attempt}`;
}

function parsedOr(text, otherwise) {
  try {
    return JSON.parse(text) ?? otherwise;
  } catch {
    return otherwise;
  }
}

async function attemptReachedDesktop(attempt) {
  try {
    const answer = await fetch(`/attempt?id=${attempt}`, { cache: 'no-store' });
    return answer.status === 204;
  } catch {
    return false;
  }
}

const utf8 = new TextEncoder();

// Input goes out in order with one POST in flight; whatever is sent
// meanwhile waits for the next. A POST that fails ends the link: sending it
// again could repeat input the desktop already acted on.
class BatchSender {
  constructor(token, failed) {
    this.token = token;
    this.failed = failed;
    this.waiting = [];
    this.inFlight = false;
    this.stopped = false;
    this.keepAliveTimer = 0;
    this.armKeepAlive();
  }

  send(event) {
    const line = JSON.stringify(event);
    this.waiting.push({ line, size: utf8.encode(line).length });
    if (!this.inFlight) this.post();
  }

  // As much as one POST may carry. A line over the message limit goes
  // alone, after what came before it, for the desktop to refuse as it
  // refuses an oversize WebSocket message.
  takeBatch() {
    if (this.waiting.length && this.waiting[0].size > lineLimit) return this.waiting.splice(0, 1);
    let size = 0;
    let count = 0;
    for (const { size: lineSize } of this.waiting) {
      if (lineSize > lineLimit || size + lineSize + 1 > batchLimit) break;
      size += lineSize + 1;
      count += 1;
    }
    return this.waiting.splice(0, count);
  }

  async post() {
    this.inFlight = true;
    this.armKeepAlive();
    const body = this.takeBatch().map(({ line }) => line).join('\n');
    let status = 0;
    try {
      const answer = await fetch('/input', {
        method: 'POST',
        headers: { 'Content-Type': 'text/plain', 'X-Quillfern-Link': this.token },
        body,
        cache: 'no-store',
      });
      status = answer.status;
    } catch {
      status = 0;
    }
    this.inFlight = false;
    if (this.stopped) return;
    if (status !== 204) {
      this.stop();
      this.failed(status);
      return;
    }
    this.armKeepAlive();
    if (this.waiting.length) this.post();
  }

  // An empty batch tells the desktop the phone is still there.
  armKeepAlive() {
    clearTimeout(this.keepAliveTimer);
    this.keepAliveTimer = setTimeout(() => {
      if (!this.inFlight && !this.stopped) this.post();
    }, keepAliveInterval);
  }

  stop() {
    this.stopped = true;
    this.waiting = [];
    clearTimeout(this.keepAliveTimer);
  }
}

// Over HTTPS: the stream is the link. Its first event carries the token the
// POSTs present; an EventSource that errs is closed at once, since it would
// otherwise reconnect by itself and ask the user again.
class HttpsTransport {
  constructor(invitation, link) {
    this.link = link;
    this.sender = null;
    this.endingTimer = 0;
    this.events = new EventSource(`/events${invitationQuery(invitation, attemptId())}`);
    this.events.addEventListener('link', (event) => this.admitted(event.data));
    this.events.addEventListener('message', (event) => this.link.receive(event.data));
    this.events.addEventListener('close', (event) => this.closedByDesktop(event.data));
    this.events.addEventListener('error', () => this.end(droppedCode));
  }

  admitted(data) {
    const { token } = parsedOr(data, {});
    if (typeof token !== 'string' || !token) {
      this.end(droppedCode);
      return;
    }
    this.sender = new BatchSender(token, (status) => this.postFailed(status));
    rememberFallback(Date.now());
    this.link.opened();
  }

  closedByDesktop(data) {
    const { code } = parsedOr(data, {});
    this.end(Number.isInteger(code) ? code : droppedCode);
  }

  // The desktop closes an oversize batch's link as it closes a WebSocket
  // that sent an oversize message; any other refusal waits for the stream
  // to say how the link ended.
  postFailed(status) {
    if (status === 413) {
      this.end(tooBigCode);
      return;
    }
    this.endingTimer = setTimeout(() => this.end(droppedCode), endingGrace);
  }

  send(event) {
    this.sender?.send(event);
  }

  end(code) {
    this.close();
    this.link.ended(code);
  }

  close() {
    clearTimeout(this.endingTimer);
    this.events.close();
    this.sender?.stop();
  }
}

class WebSocketTransport {
  constructor(invitation, link) {
    this.link = link;
    this.isOpen = false;
    this.closing = false;
    this.attempt = attemptId();
    this.socket = new WebSocket(`wss://${location.host}/session${invitationQuery(invitation, this.attempt)}`);
    this.startedAt = Date.now();
    this.patienceTimer = setTimeout(() => this.checkAttempt(), webSocketPatience);
    this.socket.addEventListener('open', () => this.opened());
    this.socket.addEventListener('message', (message) => this.link.receive(message.data));
    this.socket.addEventListener('close', (event) => this.closed(event.code));
  }

  opened() {
    clearTimeout(this.patienceTimer);
    this.isOpen = true;
    rememberFallback(0);
    this.link.opened();
  }

  closed(code) {
    clearTimeout(this.patienceTimer);
    if (this.closing) return;
    // A refusal by the browser is quick, a user's Decline rarely is; a
    // quick Decline is asked and declined again over HTTPS.
    if (!this.isOpen && Date.now() - this.startedAt < webSocketPatience) this.link.fallBack();
    else this.link.ended(code);
  }

  // A pending upgrade that the desktop holds is waiting for the user; one
  // it never saw was lost on the way.
  async checkAttempt() {
    if (await attemptReachedDesktop(this.attempt)) return;
    if (this.isOpen || this.closing) return;
    this.close();
    this.link.fallBack();
  }

  send(event) {
    if (this.isOpen) this.socket.send(JSON.stringify(event));
  }

  close() {
    clearTimeout(this.patienceTimer);
    this.closing = true;
    this.socket.close();
  }
}

// One connection attempt and the link it becomes. Callbacks: opened(),
// message(text), ended({ code, opened }); none fires after close().
export class Link {
  constructor(invitation, { opened, message, ended }) {
    this.invitation = invitation;
    this.callbacks = { opened, message, ended };
    this.transport = null;
    this.isOpen = false;
    this.finished = false;
  }

  open() {
    if (fellBackLately()) {
      this.fallBack();
      return;
    }
    try {
      this.transport = new WebSocketTransport(this.invitation, this);
    } catch {
      this.fallBack();
    }
  }

  get overHttps() {
    return this.transport instanceof HttpsTransport;
  }

  fallBack() {
    if (!this.finished) this.transport = new HttpsTransport(this.invitation, this);
  }

  send(event) {
    if (this.isOpen) this.transport.send(event);
  }

  close() {
    if (this.finished) return;
    this.finished = true;
    this.isOpen = false;
    this.transport?.close();
  }

  opened() {
    if (this.finished) return;
    this.isOpen = true;
    this.callbacks.opened();
  }

  receive(text) {
    if (!this.finished) this.callbacks.message(text);
  }

  ended(code) {
    if (this.finished) return;
    const wasOpen = this.isOpen;
    this.close();
    this.callbacks.ended({ code, opened: wasOpen });
  }
}
