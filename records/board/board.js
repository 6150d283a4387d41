// The line board: every station's ports live, today's yield, the last
// failures and a search, read with a viewer's token from this service only.
// State comes from the records API after every (re)connection and from the
// event stream in between; the browser keeps nothing but the token and the
// large-type choice. This file ties the parts together: the token, the
// session (one per token), loading and the controls.
import { apiJson, credentials, TokenRefused } from './api.js';
import { $, utcDay } from './format.js';
import { applyEvent, applyLoad, board, forget, isUnstored, now } from './model.js';
import { exportCsv, runSearch } from './search.js';
import { followEvents } from './stream.js';
import { keepToken, keptToken, tokenFromFragment } from './token.js';
import { announce, changed, clear, drawQuietTimes } from './view.js';

const LARGE_TYPE_KEY = 'flashvurn480.board.large-type';
const RECORDS_LIMIT = 1000;
const REFRESH_MS = 60000;
// While a result seen live is not stored yet.
const UNSTORED_REFRESH_MS = 5000;
const FAILED_LOAD_RETRY_MS = 5000;

let session = null; // {abort}: the current token's life; replaced on a new token
let loadTimer = null;

const isCurrent = (s) => s === session;

function setConnection(state, text) {
  const el = $('connection');
  el.dataset.state = state;
  if (el.textContent !== text) el.textContent = text;
}

// The records' state: stations, the newest record per port, today's summary.
async function load(current) {
  if (!isCurrent(current)) return;
  clearTimeout(loadTimer);
  try {
    const today = utcDay(now());
    const [stationList, recent] = await Promise.all([
      // Without the stations list the board still shows the records.
      apiJson('/api/v1/stations').catch((e) => { if (e instanceof TokenRefused) throw e; return null; }),
      apiJson(`/api/v1/records?limit=${RECORDS_LIMIT}`),
    ]);
    // After the records: a record stored between the two reads is counted
    // twice until the next load, never missed.
    const summary = await apiJson(`/api/v1/summary?since=${today}`);
    if (!isCurrent(current)) return;
    const waiting = applyLoad(stationList, recent.records, summary.summary, today);
    $('load-problem').hidden = true;
    changed();
    scheduleLoad(current, waiting ? UNSTORED_REFRESH_MS : REFRESH_MS);
  } catch (e) {
    if (!isCurrent(current)) return;
    if (e instanceof TokenRefused) return refuseToken(e.status);
    $('load-problem').textContent = `The records could not be read (${e.message}); trying again.`;
    $('load-problem').hidden = false;
    scheduleLoad(current, FAILED_LOAD_RETRY_MS);
  }
}

function scheduleLoad(current, delayMs) {
  clearTimeout(loadTimer);
  loadTimer = setTimeout(() => load(current), delayMs);
}

function onEvent(current, ev) {
  const change = applyEvent(ev);
  if (!change) return;
  if (typeof change === 'object') {
    announce(`${change.station} ${change.port}: ${change.outcome}${change.reason ? ', ' + change.reason : ''}`);
    // Counted at once; read again soon, when the station has delivered it.
    if (isUnstored(change)) scheduleLoad(current, 2000);
  }
  changed();
}

function stop() {
  if (session) session.abort.abort();
  session = null;
  clearTimeout(loadTimer);
  forget();
  clear();
  $('load-problem').hidden = true;
}

function start() {
  stop();
  $('board').hidden = false;
  $('token-panel').hidden = true;
  $('token-problem').hidden = true;
  const current = { abort: new AbortController() };
  session = current;
  load(current);
  followEvents(current, isCurrent, {
    state: setConnection,
    hello(serverTime) {
      const serverMs = Date.parse(serverTime);
      if (!Number.isNaN(serverMs)) board.serverOffsetMs = serverMs - Date.now();
      // Whatever happened while not connected is in the records by now.
      load(current);
    },
    event: (ev) => onEvent(current, ev),
    refused: refuseToken,
  });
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

function useToken(token) {
  credentials.token = token;
  keepToken(token);
  start();
}

function setLargeType(on) {
  document.documentElement.classList.toggle('large-type', on);
  $('large-type').setAttribute('aria-pressed', String(on));
  localStorage.setItem(LARGE_TYPE_KEY, on ? '1' : '0');
}

// A refused token met by a control ends the session like any other.
function refusalEnds(action) {
  return (...args) => action(...args).catch((e) => {
    if (e instanceof TokenRefused) refuseToken(e.status);
    else throw e;
  });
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
  const search = refusalEnds(runSearch);
  $('search-form').addEventListener('submit', (e) => { e.preventDefault(); search($('search-input').value); });
  $('search-clear').addEventListener('click', () => { $('search-input').value = ''; search(''); });
  $('export-csv').addEventListener('click', refusalEnds(exportCsv));
  window.addEventListener('hashchange', () => {
    const fromAddress = tokenFromFragment();
    if (fromAddress) useToken(fromAddress);
  });
  setInterval(drawQuietTimes, 1000);

  const token = tokenFromFragment() || keptToken();
  if (token) return useToken(token);
  setConnection('refused', 'Not connected');
  askToken();
}

init();
