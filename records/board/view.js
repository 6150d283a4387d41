// Draws what model.js holds: a section per station (yield, quiet time,
// a tile per port), the last failures and the records table. Elements are
// made once and then only their texts change, so focus and a screen
// reader's place survive the updates.
import { $, byName, clockTime, duration, element, newestFirst, rate, setText } from './format.js';
import { board, isToday, now, todaysYield } from './model.js';
import { COLOUR_WORDS, isProgrammingStep } from './panel.js';

// A station between two modules is silent for a while; beyond this the
// board says for how long.
const QUIET_AFTER_MS = 30000;
const FAILURES_SHOWN = 10;
const RESULT_ROWS_SHOWN = 100;
const ANNOUNCEMENTS_KEPT = 5;

let nextElementId = 0;
let drawPending = false;

// Drawn at the next frame, once however many events came in between.
export function changed() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => { drawPending = false; draw(); });
}

export function clear() {
  for (const id of ['stations', 'failures', 'results-body']) {
    $(id).replaceChildren();
    delete $(id).dataset.key;
  }
}

function draw() {
  const list = $('stations');
  const names = [...board.stations.keys()].sort(byName);
  $('no-stations').hidden = names.length > 0;
  names.forEach((name, index) => {
    const s = board.stations.get(name);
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
  const counts = todaysYield(s.name);
  const others = Object.entries(counts.byOutcome).filter(([outcome]) => outcome !== 'programmed')
    .sort((a, b) => b[1] - a[1]).map(([outcome, n]) => `${outcome} ${n}`);
  const yieldEl = s.el.querySelector('.yield');
  setText(yieldEl, `Today: ${counts.programmed} of ${counts.modules} programmed` +
                   (others.length ? ` · ${others.join(' · ')}` : ''));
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

// Every second: the quiet times grow without any event.
export function drawQuietTimes() {
  for (const s of board.stations.values()) if (s.el) drawQuiet(s);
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
  const module = element('dl', 'module');
  module.append(element('dt', '', 'Version before'), element('dd', 'version'),
                element('dt', '', 'Module id'), element('dd', 'module-id'));
  article.append(name, panel, gauge, element('p', 'isp'), element('p', 'question'), module,
                 element('p', 'outcome'), element('p', 'reason'));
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

function drawFailures() {
  const failures = [...board.results.values()].filter((r) => r.outcome !== 'programmed').sort(newestFirst)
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

// The records the table shows: the search's, or today's.
function shownRecords() {
  if (board.search) return board.search.records;
  return [...board.results.values()].filter(isToday).sort(newestFirst);
}

function drawResults() {
  const records = shownRecords().slice(0, RESULT_ROWS_SHOWN);
  setText($('results-caption'), board.search ? board.search.label : "Today's records (UTC day)");
  const body = $('results-body');
  const key = (board.search ? 's:' : 't:') + records.map((r) => r.record_id).join();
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

// Said by a screen reader as it comes (the region is polite).
export function announce(text) {
  const region = $('announcer');
  region.append(element('p', '', text));
  while (region.children.length > ANNOUNCEMENTS_KEPT) region.firstElementChild.remove();
}
