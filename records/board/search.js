// The search by module id or record id, and the CSV export of what the
// table shows. A refused token is left to the caller (TokenRefused).
import { api, apiJson, TokenRefused } from './api.js';
import { $, element, utcDay } from './format.js';
import { board, now } from './model.js';
import { changed } from './view.js';

const SEARCH_LIMIT = 10000;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

function tell(text) { $('search-note').textContent = text; }

export async function runSearch(text) {
  text = text.trim();
  if (!text) {
    board.search = null;
    tell('');
    changed();
    return;
  }
  tell('Searching…');
  try {
    board.search = UUID.test(text) ? await recordSearch(text.toLowerCase()) : await moduleSearch(text);
    if (!board.search) return tell(`No record ${text} among the latest ${SEARCH_LIMIT}.`);
    const n = board.search.records.length;
    tell(`${n} record${n === 1 ? '' : 's'} found.`);
    changed();
  } catch (e) {
    if (e instanceof TokenRefused) throw e;
    tell(`The search failed: ${e.message}`);
  }
}

async function moduleSearch(moduleId) {
  const found = await apiJson(`/api/v1/records?module_id=${encodeURIComponent(moduleId)}&limit=${SEARCH_LIMIT}`);
  return { label: `Module ${moduleId}`, records: found.records, csvFilter: { module_id: moduleId } };
}

// The records API filters by module id, not by record id: the record is
// looked for among those known, else among the latest stored.
async function recordSearch(recordId) {
  let record = board.results.get(recordId);
  if (!record) {
    const found = await apiJson(`/api/v1/records?limit=${SEARCH_LIMIT}`);
    record = found.records.find((r) => r.record_id.toLowerCase() === recordId);
  }
  if (!record) return null;
  // Its CSV: the narrowest filter the API has. Another module that ended in
  // the same second alike would come along.
  const csvFilter = { station: record.station, since: record.time, until: record.time, outcome: record.outcome };
  if (record.module_id) csvFilter.module_id = record.module_id;
  return { label: `Record ${record.record_id}`, records: [record], csvFilter };
}

// The CSV of what the table shows, from the service with the same filters,
// saved from a Blob: the request needs the token header, a link cannot.
export async function exportCsv() {
  const search = board.search;
  const filter = search ? search.csvFilter : { since: utcDay(now()) };
  const query = new URLSearchParams(Object.assign({}, filter, { limit: String(SEARCH_LIMIT) }));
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
    tell(`Saved ${link.download}.`);
  } catch (e) {
    if (e instanceof TokenRefused) throw e;
    tell(`The export failed: ${e.message}`);
  }
}
