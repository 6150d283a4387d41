// What the board knows, without any drawing: the stations and their ports,
// the results (loaded from the records or seen live), today's summary and
// the search being shown. Events and loads change it; view.js draws it.
import { utcDay } from './format.js';
import { COLOURS, outcomeColour, stepColour } from './panel.js';

export const board = {
  serverOffsetMs: 0,          // the service's clock minus ours
  stations: new Map(),        // name -> station
  results: new Map(),         // record_id -> record (loaded or seen live)
  storedIds: new Set(),       // record_ids the last load found stored
  summaryRows: [],            // today's rows of /api/v1/summary
  search: null,               // {label, records, csvFilter} while a search is shown
};

export function now() { return Date.now() + board.serverOffsetMs; }

export function isToday(record) { return typeof record.time === 'string' && record.time.startsWith(utcDay(now())); }

export function forget() {
  board.stations.clear();
  board.results.clear();
  board.storedIds.clear();
  board.summaryRows = [];
  board.search = null;
}

export function station(name) {
  let s = board.stations.get(name);
  if (!s) {
    s = { name, lastSeenMs: null, lastEventMs: null, ports: new Map(), el: null };
    board.stations.set(name, s);
  }
  return s;
}

function tile(stationName, port) {
  const s = station(stationName);
  let t = s.ports.get(port);
  if (!t) {
    t = { port, recordId: null, step: null, caption: '', colour: 'grey', percent: null, bytesPerSecond: null,
          secondsLeft: null, isp: null, question: null, moduleVersion: null, moduleId: null, outcome: null,
          reason: null, ended: null, updatedMs: 0, el: null };
    s.ports.set(port, t);
  }
  return t;
}

function startRun(t, recordId) {
  if (t.recordId === recordId) return;
  Object.assign(t, { recordId, step: null, caption: '', percent: null, bytesPerSecond: null, secondsLeft: null,
                     isp: null, question: null, moduleVersion: null, moduleId: null, outcome: null,
                     reason: null, ended: null });
}

function endRun(t, record) {
  Object.assign(t, { outcome: record.outcome, reason: record.reason || null, ended: record.time,
                     moduleVersion: record.module_version ?? t.moduleVersion,
                     moduleId: record.module_id ?? t.moduleId, colour: outcomeColour(record), question: null });
}

// One event of the stream, as a station sent it. Returns what changed:
// null (nothing), 'tile', or for a result the record.
export function applyEvent(ev) {
  if (!ev || typeof ev !== 'object' || typeof ev.station !== 'string' || typeof ev.port !== 'string') return null;
  const at = Date.parse(ev.time);
  station(ev.station).lastEventMs = now();
  const t = tile(ev.station, ev.port);
  if (typeof ev.record_id === 'string') startRun(t, ev.record_id);
  t.updatedMs = Number.isNaN(at) ? now() : at;
  switch (ev.event) {
    case 'step':
      t.step = ev.step;
      t.caption = String(ev.text ?? '');
      t.colour = COLOURS.includes(ev.colour) ? ev.colour : stepColour(ev.step);
      if (ev.module_version) t.moduleVersion = ev.module_version;
      t.question = null;
      return 'tile';
    case 'progress':
      t.percent = ev.percent;
      t.bytesPerSecond = ev.bytes_per_second ?? null;
      t.secondsLeft = ev.seconds_left ?? null;
      return 'tile';
    case 'question':
      t.question = String(ev.text ?? ev.caption ?? '');
      return 'tile';
    case 'answer':
      t.question = null;
      return 'tile';
    case 'isp':
      t.isp = { text: String(ev.text ?? ''), colour: COLOURS.includes(ev.colour) ? ev.colour : 'grey' };
      return 'tile';
    case 'result': {
      endRun(t, ev);
      const record = Object.assign({}, ev);
      if (typeof ev.record_id === 'string') board.results.set(ev.record_id, record);
      return record;
    }
    default:
      return null;
  }
}

// A result seen live whose record the service does not hold yet.
export function isUnstored(record) { return !board.storedIds.has(record.record_id) && isToday(record); }

// The records' state after a load: every station with its last-seen time,
// the newest record of each port (unless an event told something newer),
// and today's summary. True while a result seen live is not stored yet (the
// station delivers its record after the event).
export function applyLoad(stationList, records, summary, today) {
  if (stationList && Array.isArray(stationList.stations)) {
    for (const entry of stationList.stations) {
      const ms = entry.last_seen ? Date.parse(entry.last_seen) : NaN;
      station(entry.station).lastSeenMs = Number.isNaN(ms) ? null : ms;
    }
  }
  // Of what was seen live only today's not yet stored is kept: a wall
  // screen left on for weeks keeps no more than the records hold.
  const liveOnly = [...board.results.values()].filter(isUnstored);
  board.storedIds.clear();
  board.results.clear();
  // Newest first: the first record of a port is its last run.
  for (const record of records) {
    board.storedIds.add(record.record_id);
    board.results.set(record.record_id, record);
    if (typeof record.station !== 'string' || typeof record.port !== 'string') continue;
    const t = tile(record.station, record.port);
    const ended = Date.parse(record.time);
    if (t.recordId === record.record_id || ended <= t.updatedMs) continue;
    startRun(t, record.record_id);
    t.updatedMs = ended;
    endRun(t, record);
  }
  for (const record of liveOnly) if (!board.storedIds.has(record.record_id)) board.results.set(record.record_id, record);
  board.summaryRows = summary.filter((row) => row.day === today);
  for (const row of board.summaryRows) station(row.station);
  return [...board.results.values()].some(isUnstored);
}

// Today's yield of a station: the summary's counts, and the results seen
// live but not yet stored on top.
export function todaysYield(name) {
  const row = board.summaryRows.find((r) => r.station === name);
  const counts = { modules: row ? row.modules : 0, programmed: row ? row.programmed : 0,
                   byOutcome: Object.assign({}, row ? row.by_outcome : {}) };
  for (const record of board.results.values()) {
    if (record.station !== name || !isUnstored(record)) continue;
    counts.modules += 1;
    if (record.outcome === 'programmed') counts.programmed += 1;
    counts.byOutcome[record.outcome] = (counts.byOutcome[record.outcome] || 0) + 1;
  }
  return counts;
}
