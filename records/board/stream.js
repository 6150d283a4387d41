// The live events: `GET /api/v1/events/stream` read with fetch(), since
// only fetch can send the token in a header (a token in the URL would end
// up in logs), kept open and opened again with backoff when it drops.
import { authorisation } from './api.js';

// The service sends a keepalive every 15 s: three missed means the
// connection is dead even if the socket does not say so.
const STREAM_SILENCE_MS = 45000;
const RECONNECT_DELAYS_MS = [1000, 2000, 4000, 8000, 15000, 30000];

// Follows the stream while `session` is current (`isCurrent(session)`).
// handlers: state(name, text) for the connection line, hello(serverTime),
// event(object), refused(status).
export async function followEvents(session, isCurrent, handlers) {
  let attempt = 0;
  while (isCurrent(session)) {
    handlers.state('connecting', attempt ? 'Reconnecting…' : 'Connecting…');
    try {
      const res = await fetch('/api/v1/events/stream', {
        headers: Object.assign({ Accept: 'text/event-stream' }, authorisation()),
        cache: 'no-store', signal: session.abort.signal });
      if (res.status === 401 || res.status === 403) return handlers.refused(res.status);
      if (!res.ok || !res.body) throw new Error(`HTTP ${res.status}`);
      await readStream(res.body, () => isCurrent(session), (name, payload) => {
        if (name === 'hello') {
          attempt = 0;
          handlers.state('live', 'Live');
          handlers.hello(payload.server_time);
        } else if (name === 'message') {
          handlers.event(payload);
        }
      });
    } catch (e) {
      // A refused connection, a dropped one, or our own abort: the loop decides.
    }
    if (!isCurrent(session)) return;
    const delay = RECONNECT_DELAYS_MS[Math.min(attempt, RECONNECT_DELAYS_MS.length - 1)];
    attempt += 1;
    // Said once per try, not counted down: the line is a live region, and a
    // screen reader would read out every second.
    handlers.state('reconnecting', `Connection to the service lost; trying again in ${delay / 1000} s`);
    await pause(session, delay);
  }
}

function pause(session, delayMs) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, delayMs);
    session.abort.signal.addEventListener('abort', () => { clearTimeout(timer); resolve(); });
  });
}

async function readStream(body, stillWanted, deliver) {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  let watchdog = null;
  const armWatchdog = () => {
    clearTimeout(watchdog);
    watchdog = setTimeout(() => reader.cancel(), STREAM_SILENCE_MS);
  };
  armWatchdog();
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done || !stillWanted()) return;
      armWatchdog();
      buffer += decoder.decode(value, { stream: true }).replace(/\r\n?/g, '\n');
      let end;
      while ((end = buffer.indexOf('\n\n')) >= 0) {
        const block = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        const message = serverSentEvent(block);
        if (message) deliver(message.name, message.payload);
      }
    }
  } finally {
    clearTimeout(watchdog);
  }
}

// One server-sent event: `event:` names it (none: a station's event),
// `data:` lines carry its JSON, a line starting with ':' is a keepalive.
function serverSentEvent(block) {
  let name = 'message';
  const data = [];
  for (const line of block.split('\n')) {
    if (line.startsWith(':') || line === '') continue;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    const value = colon < 0 ? '' : line.slice(colon + 1).replace(/^ /, '');
    if (field === 'event') name = value;
    else if (field === 'data') data.push(value);
  }
  if (data.length === 0) return null;
  try {
    return { name, payload: JSON.parse(data.join('\n')) };
  } catch (e) {
    return null;
  }
}
