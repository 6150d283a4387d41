// How the board writes things: elements with text (never markup), times,
// durations and rates.

export const $ = (id) => document.getElementById(id);

export function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

// Written only when it changed: a screen reader hears a change, not a rewrite.
export function setText(el, text) { if (el.textContent !== text) el.textContent = text; }

export function utcDay(ms) { return new Date(ms).toISOString().slice(0, 10); }

export function duration(seconds) {
  seconds = Math.max(0, Math.round(seconds));
  if (seconds < 60) return `${seconds} s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes} min ${seconds % 60} s`;
  const hours = Math.floor(minutes / 60);
  return `${hours} h ${minutes % 60} min`;
}

export function rate(bytesPerSecond) {
  return bytesPerSecond >= 1000 ? `${(bytesPerSecond / 1000).toFixed(1)} kB/s` : `${bytesPerSecond} B/s`;
}

export function clockTime(iso) {
  const ms = Date.parse(iso);
  return Number.isNaN(ms) ? String(iso) : new Date(ms).toLocaleTimeString([], { hour12: false });
}

export function byName(a, b) { return a.localeCompare(b, undefined, { numeric: true }); }

export function newestFirst(a, b) { return (b.time || '').localeCompare(a.time || ''); }
