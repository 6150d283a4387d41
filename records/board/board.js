// The line board: every station's ports live, today's yield, the last
// failures and a search, read with a viewer's token from this service only.
// State comes from the records API after every (re)connection and from the
// event stream in between; nothing here is kept but the token and the
// large-type choice.
'use strict';

(() => {
  const TOKEN_KEY = 'flashvurn480.board.token';
  const LARGE_TYPE_KEY = 'flashvurn480.board.large-type';
  // A station between two modules is silent for a while; beyond this the
  // board says for how long.
  const QUIET_AFTER_MS = 30000;
  // The service sends a keepalive every 15 s: three missed means the
  // connection is dead even if the socket does not say so.
  const STREAM_SILENCE_MS = 45000;
  const RECONNECT_DELAYS_MS = [1000, 2000, 4000, 8000, 15000, 30000];
  const REFRESH_MS = 60000;
  const RECORDS_LIMIT = 1000;
  const SEARCH_LIMIT = 10000;
  const FAILURES_SHOWN = 10;
  const RESULT_ROWS_SHOWN = 100;
  const ANNOUNCEMENTS_KEPT = 5;
  const COLOURS = ['grey', 'aqua', 'lime', 'yellow', 'red'];
  // Outcomes the user chose rather than suffered: yellow like an abort.
  const CHOSEN_OUTCOMES = new Set(['declined', 'aborted', 'ISP stage only']);
  const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

  const $ = (id) => document.getElementById(id);

  // ---- small helpers -------------------------------------------------

  function element(tag, className, text) {
    const el = document.createElement(tag);
    if (className) el.className = className;
    if (text !== undefined) el.textContent = text;
    return el;
  }

  function utcDay(ms) { return new Date(ms).toISOString().slice(0, 10); }

  function duration(seconds) {
    seconds = Math.max(0, Math.round(seconds));
    if (seconds < 60) return `${seconds} s`;
    const minutes = Math.floor(seconds / 60);
    if (minutes < 60) return `${minutes} min ${seconds % 60} s`;
    const hours = Math.floor(minutes / 60);
    return `${hours} h ${minutes % 60} min`;
  }

  function rate(bytesPerSecond) {
    return bytesPerSecond >= 1000 ? `${(bytesPerSecond / 1000).toFixed(1)} kB/s` : `${bytesPerSecond} B/s`;
  }

  function clockTime(iso) {
    const ms = Date.parse(iso);
    return Number.isNaN(ms) ? String(iso) : new Date(ms).toLocaleTimeString([], { hour12: false });
  }

  function byName(a, b) { return a.localeCompare(b, undefined, { numeric: true }); }

  // The wizard's panel colour for a step: lit steps lime, the rest of a run
  // aqua, an abort yellow, a failure red, nothing lit grey.
  function stepColour(step) {
    if (step === 1) return 'yellow';
    if (step === 2) return 'red';
    if (step === 3) return 'grey';
    if ([4, 6, 34, 36, 39].includes(step)) return 'lime';
    return 'aqua';
  }

  function outcomeColour(record) {
    if (record.outcome === 'programmed') return 'lime';
    return CHOSEN_OUTCOMES.has(record.outcome) ? 'yellow' : 'red';
  }

  function isProgrammingStep(step) { return step >= 8 && step <= 30; }

  // The colour in words, as the wizard tells a screen reader its lit panel.
  const COLOUR_WORDS = { aqua: 'current step, in progress', yellow: 'current step, interrupted',
                         red: 'current step, failed', lime: 'current step', grey: 'current step' };

  // ---- the token -----------------------------------------------------

  // `/#token=...` from a kiosk's command line: kept, then taken out of the
  // address bar so it is neither shown nor bookmarked.
  function tokenFromFragment() {
    if (!location.hash.startsWith('#')) return null;
    const token = new URLSearchParams(location.hash.slice(1)).get('token');
    history.replaceState(null, '', location.pathname);
    return token ? token.trim() : null;
  }

  class TokenRefused extends Error {
    constructor(status) { super(`HTTP ${status}`); this.status = status; }
  }

  // ---- what the board knows -------------------------------------------

  let token = null;
  let session = null;          // the current connection's life; replaced on a new token
  let serverOffsetMs = 0;      // the service's clock minus ours
  const stations = new Map();  // name -> station
  const results = new Map();   // record_id -> record (loaded or seen live)
  const storedIds = new Set(); // record_ids the last load found stored
  let summaryRows = [];
  let search = null;           // {label, records, csvFilter} while a search is shown

  let nextElementId = 0;

  function now() { return Date.now() + serverOffsetMs; }

  function station(name) {
    let s = stations.get(name);
    if (!s) {
      s = { name, lastSeenMs: null, lastEventMs: null, ports: new Map(), el: null };
      stations.set(name, s);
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

  // One event of the stream, as a station sent it.
  function applyEvent(ev) {
    if (!ev || typeof ev !== 'object' || typeof ev.station !== 'string' || typeof ev.port !== 'string') return;
    const at = Date.parse(ev.time);
    const s = station(ev.station);
    s.lastEventMs = now();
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
        break;
      case 'progress':
        t.percent = ev.percent;
        t.bytesPerSecond = ev.bytes_per_second ?? null;
        t.secondsLeft = ev.seconds_left ?? null;
        break;
      case 'question':
        t.question = String(ev.text ?? ev.caption ?? '');
        break;
      case 'answer':
        t.question = null;
        break;
      case 'isp':
        t.isp = { text: String(ev.text ?? ''), colour: COLOURS.includes(ev.colour) ? ev.colour : 'grey' };
        break;
      case 'result':
        endRun(t, ev);
        noteResult(ev.station, ev);
        announce(`${ev.station} ${ev.port}: ${ev.outcome}${ev.reason ? ', ' + ev.reason : ''}`);
        break;
      default:
        return;
    }
    changed();
  }

  function noteResult(stationName, record) {
    if (typeof record.record_id !== 'string') return;
    results.set(record.record_id, Object.assign({}, record, { station: stationName }));
    // Counted now; the next load finds it stored and the summary counts it.
    if (!storedIds.has(record.record_id)) scheduleLoad(2000);
  }

  // ---- the API ---------------------------------------------------------

  async function api(path) {
    const res = await fetch(path, { headers: { Authorization: `Bearer ${token}` }, cache: 'no-store' });
    if (res.status === 401 || res.status === 403) throw new TokenRefused(res.status);
    if (!res.ok) {
      let why = '';
      try { why = (await res.json()).error || ''; } catch (e) { /* the status says enough */ }
      throw new Error(`${path.split('?')[0]}: HTTP ${res.status} ${why}`);
    }
    return res;
  }

  async function apiJson(path) { return (await api(path)).json(); }

  // The records' state: every station, the last record of each port, the
  // last failures, and today's yield. True while a result seen live is not
  // stored yet (the station delivers its record after the event).
  async function loadState(current) {
    const today = utcDay(now());
    const [stationList, recent] = await Promise.all([
      apiJson('/api/v1/stations').catch((e) => { if (e instanceof TokenRefused) throw e; return null; }),
      apiJson(`/api/v1/records?limit=${RECORDS_LIMIT}`),
    ]);
    // After the records: a record stored between the two reads is counted
    // twice until the next load, never missed.
    const summary = await apiJson(`/api/v1/summary?since=${today}`);
    if (current !== session) return;
    if (stationList && Array.isArray(stationList.stations)) {
      for (const entry of stationList.stations) {
        const ms = entry.last_seen ? Date.parse(entry.last_seen) : NaN;
        station(entry.station).lastSeenMs = Number.isNaN(ms) ? null : ms;
      }
    }
    // What the records hold now, and of what was seen live only today's
    // not yet stored: a wall screen left on for weeks keeps no more.
    const liveOnly = [...results.values()].filter((r) => !storedIds.has(r.record_id) && isToday(r));
    storedIds.clear();
    results.clear();
    // Newest first: the first record of a port is its last run.
    for (const record of recent.records) {
      storedIds.add(record.record_id);
      results.set(record.record_id, record);
      if (typeof record.station !== 'string' || typeof record.port !== 'string') continue;
      const t = tile(record.station, record.port);
      const ended = Date.parse(record.time);
      if (t.recordId === record.record_id || ended <= t.updatedMs) continue;
      startRun(t, record.record_id);
      t.updatedMs = ended;
      endRun(t, record);
    }
    for (const record of liveOnly) if (!storedIds.has(record.record_id)) results.set(record.record_id, record);
    summaryRows = summary.summary.filter((row) => row.day === today);
    for (const row of summaryRows) station(row.station);
    $('load-problem').hidden = true;
    changed();
    return [...results.keys()].some((id) => !storedIds.has(id) && isToday(results.get(id)));
  }

  function isToday(record) { return typeof record.time === 'string' && record.time.startsWith(utcDay(now())); }

  let loadTimer = null;
  function scheduleLoad(delayMs) {
    if (!session) return;
    clearTimeout(loadTimer);
    const current = session;
    loadTimer = setTimeout(() => load(current), delayMs);
  }

  async function load(current) {
    if (current !== session) return;
    try {
      const waiting = await loadState(current);
      scheduleLoad(waiting ? 5000 : REFRESH_MS);
    } catch (e) {
      if (e instanceof TokenRefused) return refuseToken(e.status);
      $('load-problem').textContent = `The records could not be read (${e.message}); trying again.`;
      $('load-problem').hidden = false;
      scheduleLoad(5000);
    }
  }

  // ---- the event stream --------------------------------------------------

  // fetch() rather than EventSource: only fetch can send the token in a
  // header, and a token in the URL would end up in logs.
  async function runStream(current) {
    let attempt = 0;
    while (current === session) {
      setConnection('connecting', attempt ? 'Reconnecting…' : 'Connecting…');
      try {
        const res = await fetch('/api/v1/events/stream', {
          headers: { Authorization: `Bearer ${token}`, Accept: 'text/event-stream' },
          cache: 'no-store', signal: current.abort.signal });
        if (res.status === 401 || res.status === 403) return refuseToken(res.status);
        if (!res.ok || !res.body) throw new Error(`HTTP ${res.status}`);
        await readStream(res.body, current, () => { attempt = 0; });
      } catch (e) {
        // A refused connection, a dropped one, or our own abort: the loop decides.
      }
      if (current !== session) return;
      const delay = RECONNECT_DELAYS_MS[Math.min(attempt, RECONNECT_DELAYS_MS.length - 1)];
      attempt += 1;
      await countDown(current, delay);
    }
  }

  // Said once per try, not counted down: the line is a live region, and a
  // screen reader would read out every second.
  function countDown(current, delayMs) {
    setConnection('reconnecting', `Connection to the service lost; trying again in ${delayMs / 1000} s`);
    return new Promise((resolve) => {
      const timer = setTimeout(resolve, delayMs);
      current.abort.signal.addEventListener('abort', () => { clearTimeout(timer); resolve(); });
    });
  }

  async function readStream(body, current, greeted) {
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
        if (done || current !== session) return;
        armWatchdog();
        buffer += decoder.decode(value, { stream: true }).replace(/\r\n?/g, '\n');
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          streamBlock(block, current, greeted);
        }
      }
    } finally {
      clearTimeout(watchdog);
    }
  }

  // One server-sent event: `event:` names it (none: a station's event),
  // `data:` lines carry its JSON, a line starting with ':' is a keepalive.
  function streamBlock(block, current, greeted) {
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
    if (data.length === 0) return;
    let payload;
    try { payload = JSON.parse(data.join('\n')); } catch (e) { return; }
    if (name === 'hello') {
      const serverMs = Date.parse(payload.server_time);
      if (!Number.isNaN(serverMs)) serverOffsetMs = serverMs - Date.now();
      greeted();
      setConnection('live', 'Live');
      // Whatever happened while not connected is in the records by now.
      load(current);
    } else if (name === 'message') {
      applyEvent(payload);
    }
  }

  function setConnection(state, text) {
    const el = $('connection');
    el.dataset.state = state;
    if (el.textContent !== text) el.textContent = text;
  }

  // ---- drawing -------------------------------------------------------------

  let drawPending = false;
  function changed() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(() => { drawPending = false; draw(); });
  }

  function draw() {
    const list = $('stations');
    const names = [...stations.keys()].sort(byName);
    $('no-stations').hidden = names.length > 0;
    names.forEach((name, index) => {
      const s = stations.get(name);
      if (!s.el) s.el = stationElement(s);
      if (list.children[index] !== s.el) list.insertBefore(s.el, list.children[index] || null);
      drawStation(s);
    });
    drawFailures();
    drawResults();
  }

  function stationElement(s) {
    const section = element('section', 'station');
    const id = `station-${nextElementId++}`;
    section.setAttribute('aria-labelledby', id);
    section.dataset.station = s.name;
    const head = element('div', 'station-head');
    const title = element('h3', 'station-name', s.name);
    title.id = id;
    head.append(title, element('p', 'yield'), element('p', 'quiet'));
    section.append(head, element('div', 'tiles'));
    return section;
  }

  function drawStation(s) {
    const row = summaryRows.find((r) => r.station === s.name);
    const counts = { modules: row ? row.modules : 0, programmed: row ? row.programmed : 0,
                     byOutcome: Object.assign({}, row ? row.by_outcome : {}) };
    // Results seen live but not yet stored count at once.
    for (const [id, record] of results) {
      if (storedIds.has(id) || record.station !== s.name || !isToday(record)) continue;
      counts.modules += 1;
      if (record.outcome === 'programmed') counts.programmed += 1;
      counts.byOutcome[record.outcome] = (counts.byOutcome[record.outcome] || 0) + 1;
    }
    const others = Object.entries(counts.byOutcome).filter(([outcome]) => outcome !== 'programmed')
      .sort((a, b) => b[1] - a[1]).map(([outcome, n]) => `${outcome} ${n}`);
    const yieldEl = s.el.querySelector('.yield');
    setText(yieldEl, `Today: ${counts.programmed} of ${counts.modules} programmed` +
                     (others.length ? ` · ${others.join(' · ')}` : ''));
    yieldEl.dataset.programmed = counts.programmed;
    yieldEl.dataset.modules = counts.modules;
    drawQuiet(s);

    const tiles = s.el.querySelector('.tiles');
    [...s.ports.keys()].sort(byName).forEach((port, index) => {
      const t = s.ports.get(port);
      if (!t.el) t.el = tileElement(t);
      if (tiles.children[index] !== t.el) tiles.insertBefore(t.el, tiles.children[index] || null);
      drawTile(t);
    });
  }

  function drawQuiet(s) {
    const heard = Math.max(s.lastSeenMs ?? -Infinity, s.lastEventMs ?? -Infinity);
    const quiet = s.el.querySelector('.quiet');
    let text = '';
    if (heard === -Infinity) text = 'No events received from this station yet';
    else if (now() - heard > QUIET_AFTER_MS) text = `Quiet for ${duration((now() - heard) / 1000)}`;
    setText(quiet, text);
    quiet.hidden = text === '';
  }

  function tileElement(t) {
    const article = element('article', 'tile');
    article.dataset.port = t.port;
    const portId = `port-${nextElementId++}`;
    article.setAttribute('aria-labelledby', portId);
    const name = element('h4', 'port', t.port);
    name.id = portId;
    const panel = element('p', 'panel');
    panel.append(element('span', 'step'), element('span', 'caption'), element('span', 'visually-hidden colour-words'));
    const gauge = element('div', 'gauge');
    const bar = element('progress');
    bar.max = 100;
    bar.setAttribute('aria-label', `Programming ${t.port}`);
    gauge.append(bar, element('span', 'percent'), element('span', 'rate'), element('span', 'left'));
    const isp = element('p', 'isp');
    const question = element('p', 'question');
    const module = element('dl', 'module');
    module.append(element('dt', '', 'Version before'), element('dd', 'version'),
                  element('dt', '', 'Module id'), element('dd', 'module-id'));
    article.append(name, panel, gauge, isp, question, module, element('p', 'outcome'), element('p', 'reason'));
    return article;
  }

  function drawTile(t) {
    const el = t.el;
    el.dataset.colour = t.colour;
    el.dataset.step = t.step ?? '';
    el.dataset.outcome = t.outcome ?? '';
    el.querySelector('.panel').dataset.colour = t.colour;
    setText(el.querySelector('.step'), t.step === null ? '' : String(t.step));
    setText(el.querySelector('.caption'), t.caption || (t.ended ? `Ended ${clockTime(t.ended)}` : 'Waiting'));
    // An ended run says its outcome in words below.
    setText(el.querySelector('.colour-words'), t.outcome ? '' : `(${COLOUR_WORDS[t.colour]})`);

    const gauge = el.querySelector('.gauge');
    const showGauge = t.percent !== null && t.outcome === null && isProgrammingStep(t.step);
    gauge.hidden = !showGauge;
    if (showGauge) {
      el.querySelector('progress').value = t.percent;
      setText(el.querySelector('.percent'), `${t.percent} %`);
      setText(el.querySelector('.rate'), t.bytesPerSecond === null ? '' : rate(t.bytesPerSecond));
      setText(el.querySelector('.left'), t.secondsLeft === null ? '' : `${duration(t.secondsLeft)} left`);
    }
    const isp = el.querySelector('.isp');
    isp.hidden = !t.isp;
    if (t.isp) { setText(isp, `ISP: ${t.isp.text}`); isp.dataset.colour = t.isp.colour; }
    const question = el.querySelector('.question');
    question.hidden = !t.question;
    setText(question, t.question ? `Waiting for an answer: ${t.question}` : '');
    setText(el.querySelector('.version'), t.moduleVersion ?? '–');
    setText(el.querySelector('.module-id'), t.moduleId ?? '–');
    const outcome = el.querySelector('.outcome');
    outcome.hidden = !t.outcome;
    setText(outcome, t.outcome ?? '');
    const reason = el.querySelector('.reason');
    reason.hidden = !t.reason;
    setText(reason, t.reason ?? '');
  }

  function setText(el, text) { if (el.textContent !== text) el.textContent = text; }

  function newestFirst(a, b) { return (b.time || '').localeCompare(a.time || ''); }

  function drawFailures() {
    const failures = [...results.values()].filter((r) => r.outcome !== 'programmed').sort(newestFirst)
      .slice(0, FAILURES_SHOWN);
    const list = $('failures');
    const key = failures.map((r) => r.record_id).join();
    $('no-failures').hidden = failures.length > 0;
    if (list.dataset.key === key) return;
    list.dataset.key = key;
    list.replaceChildren(...failures.map((r) => {
      const item = element('li', 'failure');
      item.dataset.recordId = r.record_id;
      const head = element('p', 'failure-head');
      head.append(element('span', 'failure-time', clockTime(r.time)), ' ',
                  element('strong', '', `${r.station ?? '?'} ${r.port ?? ''}`), ' ',
                  element('span', 'failure-outcome', r.outcome));
      if (r.module_id) head.append(' ', element('span', 'failure-module', r.module_id));
      item.append(head, element('p', 'failure-reason', r.reason ?? ''));
      return item;
    }));
  }

  function shownRecords() {
    if (search) return search.records;
    return [...results.values()].filter(isToday).sort(newestFirst);
  }

  function drawResults() {
    const records = shownRecords().slice(0, RESULT_ROWS_SHOWN);
    setText($('results-caption'), search ? search.label : "Today's records (UTC day)");
    const body = $('results-body');
    const key = (search ? 's:' : 't:') + records.map((r) => r.record_id).join();
    if (body.dataset.key === key) return;
    body.dataset.key = key;
    body.replaceChildren(...records.map((r) => {
      const row = element('tr');
      row.dataset.recordId = r.record_id;
      row.title = `record ${r.record_id}`;
      for (const text of [clockTime(r.time), `${r.station ?? ''} ${r.port ?? ''}`, r.module_id ?? '', r.outcome]) {
        row.append(element('td', '', text));
      }
      return row;
    }));
  }

  function announce(text) {
    const region = $('announcer');
    region.append(element('p', '', text));
    while (region.children.length > ANNOUNCEMENTS_KEPT) region.firstElementChild.remove();
  }

  // ---- search and export ----------------------------------------------------

  async function runSearch(text) {
    text = text.trim();
    const note = $('search-note');
    if (!text) { search = null; note.textContent = ''; changed(); return; }
    note.textContent = 'Searching…';
    try {
      if (UUID.test(text)) {
        // The records API filters by module id, not by record id: the record
        // is looked for among those known, else among the latest stored.
        let record = results.get(text.toLowerCase()) || results.get(text);
        if (!record) {
          const found = await apiJson(`/api/v1/records?limit=${SEARCH_LIMIT}`);
          record = found.records.find((r) => r.record_id.toLowerCase() === text.toLowerCase());
        }
        if (!record) { note.textContent = `No record ${text} among the latest ${SEARCH_LIMIT}.`; return; }
        // The API has no record id filter: the narrowest it has. Another
        // module ending in the same second alike would come along.
        const csvFilter = { station: record.station, since: record.time, until: record.time, outcome: record.outcome };
        if (record.module_id) csvFilter.module_id = record.module_id;
        search = { label: `Record ${record.record_id}`, records: [record], csvFilter };
      } else {
        const found = await apiJson(`/api/v1/records?module_id=${encodeURIComponent(text)}&limit=${SEARCH_LIMIT}`);
        search = { label: `Module ${text}`, records: found.records, csvFilter: { module_id: text } };
      }
      note.textContent = `${search.records.length} record${search.records.length === 1 ? '' : 's'} found.`;
      changed();
    } catch (e) {
      if (e instanceof TokenRefused) return refuseToken(e.status);
      note.textContent = `The search failed: ${e.message}`;
    }
  }

  // The CSV of what the table shows, from the service with the same filters.
  async function exportCsv() {
    const filter = search ? search.csvFilter : { since: utcDay(now()) };
    const query = new URLSearchParams(Object.assign({}, filter, { limit: String(SEARCH_LIMIT) }));
    const note = $('search-note');
    try {
      const blob = await (await api(`/api/v1/records.csv?${query}`)).blob();
      const url = URL.createObjectURL(blob);
      const link = element('a');
      link.href = url;
      link.download = search ? `records-${search.label.replace(/[^A-Za-z0-9._-]+/g, '_')}.csv`
                             : `records-${filter.since}.csv`;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      note.textContent = `Saved ${link.download}.`;
    } catch (e) {
      if (e instanceof TokenRefused) return refuseToken(e.status);
      note.textContent = `The export failed: ${e.message}`;
    }
  }

  // ---- sessions ------------------------------------------------------------------

  function stop() {
    if (session) session.abort.abort();
    session = null;
    clearTimeout(loadTimer);
    stations.clear();
    results.clear();
    storedIds.clear();
    summaryRows = [];
    search = null;
    $('load-problem').hidden = true;
    $('stations').replaceChildren();
    $('failures').replaceChildren();
    $('results-body').replaceChildren();
    delete $('failures').dataset.key;
    delete $('results-body').dataset.key;
  }

  function start() {
    stop();
    $('board').hidden = false;
    $('token-panel').hidden = true;
    $('token-problem').hidden = true;
    const current = { abort: new AbortController() };
    session = current;
    load(current);
    runStream(current);
  }

  // Nothing of the board stays visible with a token the service refuses.
  function refuseToken(status) {
    stop();
    $('board').hidden = true;
    setConnection('refused', 'Not connected');
    const problem = $('token-problem');
    problem.textContent = status === 403
      ? "This is a station's token: it sends records and events but cannot read them. Enter a viewer token."
      : 'This viewer token is not accepted (unknown or revoked). Ask the records service\'s administrator ' +
        'for a viewer token (flashvurn480-records add-viewer NAME) and enter it below.';
    problem.hidden = false;
    askToken();
  }

  function askToken() {
    $('token-panel').hidden = false;
    $('token-input').value = '';
    $('token-input').focus();
  }

  function useToken(newToken) {
    token = newToken;
    localStorage.setItem(TOKEN_KEY, token);
    start();
  }

  function setLargeType(on) {
    document.documentElement.classList.toggle('large-type', on);
    $('large-type').setAttribute('aria-pressed', String(on));
    localStorage.setItem(LARGE_TYPE_KEY, on ? '1' : '0');
  }

  function init() {
    setLargeType(localStorage.getItem(LARGE_TYPE_KEY) === '1');
    $('large-type').addEventListener('click', () =>
      setLargeType($('large-type').getAttribute('aria-pressed') !== 'true'));
    $('change-token').addEventListener('click', () => { $('token-problem').hidden = true; askToken(); });
    $('token-form').addEventListener('submit', (e) => {
      e.preventDefault();
      const value = $('token-input').value.trim();
      if (value) useToken(value);
    });
    $('search-form').addEventListener('submit', (e) => { e.preventDefault(); runSearch($('search-input').value); });
    $('search-clear').addEventListener('click', () => { $('search-input').value = ''; runSearch(''); });
    $('export-csv').addEventListener('click', exportCsv);
    window.addEventListener('hashchange', () => {
      const fromAddress = tokenFromFragment();
      if (fromAddress) useToken(fromAddress);
    });
    setInterval(() => { for (const s of stations.values()) if (s.el) drawQuiet(s); }, 1000);

    const fromAddress = tokenFromFragment();
    if (fromAddress) return useToken(fromAddress);
    token = localStorage.getItem(TOKEN_KEY);
    if (token) return start();
    setConnection('refused', 'Not connected');
    askToken();
  }

  init();
})();
