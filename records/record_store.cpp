/*
 * Keeps records, token holders and the stations' last signs of life in SQL, with the same
 * statements for each database. Constructing a RecordStore brings the schema up to date, so the
 * other methods can rely on the tables. Each method does its work in one transaction and hands
 * results out through variables captured by the lambda; as that lambda may run again on a retry,
 * results gathered in it must start afresh on each run. Times are texts in one fixed UTC form,
 * which lets SQL compare and cut them as text.
 */
#include "record_store.h"

#include <set>

#include "utc_time.h"

namespace vurn::records {
namespace {

// Each version's statements, applied in order to a database at the version
// before it; a version once released is never changed, only followed.
const std::vector<std::vector<const char*>> kSchemaSteps = {
    {
        "CREATE TABLE records (record_id TEXT PRIMARY KEY, station TEXT NOT NULL, ended TEXT NOT NULL,"
        " started TEXT NOT NULL, module_id TEXT, outcome TEXT NOT NULL, received TEXT NOT NULL, body TEXT NOT NULL)",
        "CREATE INDEX records_ended ON records (ended)",
        "CREATE INDEX records_station ON records (station, ended)",
        "CREATE INDEX records_module_id ON records (module_id)",
        "CREATE INDEX records_outcome ON records (outcome)",
        "CREATE TABLE tokens (name TEXT PRIMARY KEY, role TEXT NOT NULL, hash TEXT NOT NULL UNIQUE,"
        " created TEXT NOT NULL, revoked TEXT)",
    },
    {
        // When each station last sent live events; the events themselves
        // are never stored.
        "CREATE TABLE station_seen (station TEXT PRIMARY KEY, last_seen TEXT NOT NULL)",
    },
};

// Rows per INSERT: well under every database's limit of bound parameters.
constexpr std::size_t kRowsPerInsert = 400;

// PostgreSQL's text holds no NUL: a column the service filters on keeps it
// as the six characters \u0000, and a filter's value is written the same
// way, so both still meet. The record itself keeps it, escaped by JSON.
std::string columnText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\0') out += "\\u0000";
        else out += c;
    }
    return out;
}

// No value stays SQL NULL and does not become an empty text, so a record without a module_id
// matches no module_id filter.
SqlValue columnValue(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return columnText(*text);
}

// The reverse of roleName for what the tokens table holds; any text but "station" reads as Viewer.
Role roleFromName(const std::string& name) { return name == "station" ? Role::Station : Role::Viewer; }

// Reads NULL as an empty text. The reference points into the row or to the static text, so it must
// not outlive the row.
const std::string& text(const SqlValue& value) {
    static const std::string empty;
    return value ? *value : empty;
}

}  // namespace

// These words are stored in tokens.role, and the query in stations() spells out 'station':
// changing one would orphan the rows already written.
const char* roleName(Role role) { return role == Role::Station ? "station" : "viewer"; }

// The version is the number of steps, so adding a step to kSchemaSteps is all that raises it.
int RecordStore::schemaVersion() { return static_cast<int>(kSchemaSteps.size()); }

RecordStore::RecordStore(SqlDatabase& db) : db_(db) {
    // The steps and the version number change in one transaction, so the number always matches the
    // tables. The CREATE statements in the steps would fail on a second run; the number is what
    // keeps them from it.
    db_.transaction(TransactionKind::SchemaChange, [](SqlSession& session) {
        session.run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        const auto rows = session.run("SELECT version FROM schema_version");
        int version = 0;
        // A new database starts at 0 and takes every step. The row is inserted here because the
        // UPDATE below needs one to change.
        if (rows.empty()) session.run("INSERT INTO schema_version (version) VALUES (0)");
        else version = std::stoi(text(rows[0][0]));
        // Refused before anything is altered: an older program can't know what a newer schema
        // means.
        if (version > schemaVersion())
            throw StoreRefusal("the database has schema version " + std::to_string(version) +
                               ", made by a newer flashvurn480-records; this one knows up to version " +
                               std::to_string(schemaVersion()) + ": update this program");
        // `step` is both the version reached so far and the index of the next step. A database at
        // version 1 skips the first entry, runs the second and is then marked 2.
        for (int step = version; step < schemaVersion(); ++step) {
            for (const char* statement : kSchemaSteps[static_cast<std::size_t>(step)]) session.run(statement);
            session.run("UPDATE schema_version SET version = $1", {std::to_string(step + 1)});
        }
    });
}

void RecordStore::addToken(const std::string& name, Role role, const std::string& tokenHash) {
    db_.transaction(TransactionKind::Shared, [&](SqlSession& session) {
        // Three cases: no row is a new name, a row with a revoked date may be given a new token,
        // and a row without one holds a live token and is refused.
        const auto rows = session.run("SELECT revoked FROM tokens WHERE name = $1", {name});
        if (!rows.empty() && !rows[0][0])
            throw StoreRefusal("\"" + name + "\" already has a token; revoke it first to give it a new one");
        // Both statements number their parameters alike, so one list serves either. The UPDATE
        // replaces role, hash and creation date and clears the revocation, so the old token's hash
        // is gone and a name has one row at most.
        const char* sql = rows.empty()
                              ? "INSERT INTO tokens (name, role, hash, created) VALUES ($1, $2, $3, $4)"
                              : "UPDATE tokens SET role = $2, hash = $3, created = $4, revoked = NULL WHERE name = $1";
        session.run(sql, {name, std::string(roleName(role)), tokenHash, utcNow()});
    });
}

bool RecordStore::revoke(const std::string& name) {
    bool found = false;
    db_.transaction(TransactionKind::Shared, [&](SqlSession& session) {
        // RETURNING gives a row only when a live token was changed. Revoking twice therefore
        // returns false the second time and keeps the first date.
        found = !session.run("UPDATE tokens SET revoked = $2 WHERE name = $1 AND revoked IS NULL RETURNING name",
                             {name, utcNow()})
                     .empty();
    });
    return found;
}

std::vector<TokenHolder> RecordStore::tokenHolders() {
    std::vector<TokenHolder> holders;
    db_.transaction(TransactionKind::Shared, [&](SqlSession& session) {
        for (const auto& row : session.run("SELECT name, role, created, revoked FROM tokens ORDER BY name"))
            holders.push_back({text(row[0]), roleFromName(text(row[1])), text(row[2]), row[3]});
    });
    return holders;
}

// Looks a caller up by the hash of the token it sent. The hash column is unique, so there is one
// row at most; a revoked token is filtered out and gives no holder, just like an unknown one.
std::optional<TokenHolder> RecordStore::holderOf(const std::string& tokenHash) {
    std::optional<TokenHolder> holder;
    db_.transaction(TransactionKind::Shared, [&](SqlSession& session) {
        const auto rows =
            session.run("SELECT name, role, created FROM tokens WHERE hash = $1 AND revoked IS NULL", {tokenHash});
        if (!rows.empty()) holder = TokenHolder{text(rows[0][0]), roleFromName(text(rows[0][1])), text(rows[0][2]), {}};
    });
    return holder;
}

// Returns one flag per record, in the order given. False means that a record with this record_id
// was already there, which is no error: a station may post the same batch again. The records must
// have passed checkRecord, since their keys are used unchecked.
std::vector<bool> RecordStore::store(const std::string& station, const std::vector<const CheckedRecord*>& records) {
    std::vector<bool> stored(records.size(), false);
    if (records.empty()) return stored;
    // Taken once outside the transaction, so the whole batch carries the same time, also after a
    // retry.
    const std::string received = utcNow();
    db_.transaction(TransactionKind::Shared, [&](SqlSession& session) {
        std::fill(stored.begin(), stored.end(), false);  // a retried transaction starts afresh
        // 1000 records go out as 400, 400 and 200 rows. With eight parameters a row, a full
        // statement binds 3200.
        for (std::size_t first = 0; first < records.size(); first += kRowsPerInsert) {
            const std::size_t last = std::min(records.size(), first + kRowsPerInsert);
            std::string sql =
                "INSERT INTO records (record_id, station, ended, started, module_id, outcome, received, body) VALUES ";
            std::vector<SqlValue> params;
            params.reserve((last - first) * 8);
            for (std::size_t i = first; i < last; ++i) {
                const auto& record = *records[i];
                // A copy, because the caller's record stays as sent. The station passed in
                // replaces whatever the record claims, so the body agrees with the station column.
                nlohmann::json body = record.record;
                body["station"] = station;
                // Placeholders go on from the parameters already bound: the first row uses $1 to
                // $8, the second finds n = 8 and uses $9 to $16.
                const std::size_t n = params.size();
                sql += i == first ? "(" : ",(";
                for (std::size_t p = 1; p <= 8; ++p) sql += (p > 1 ? ",$" : "$") + std::to_string(n + p);
                sql += ')';
                // The order must match the column list of the INSERT. `replace` makes dump() write
                // a substitute character for invalid UTF-8 instead of throwing in the middle of
                // the batch.
                params.insert(params.end(), {record.keys.recordId, station, record.keys.time, record.keys.started,
                                             columnValue(record.keys.moduleId), columnText(record.keys.outcome),
                                             received, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
            }
            // Rows that conflict are skipped and not returned, so the ids that come back are
            // exactly the new ones.
            sql += " ON CONFLICT (record_id) DO NOTHING RETURNING record_id";
            std::multiset<std::string> inserted;
            for (const auto& row : session.run(sql, params)) inserted.insert(text(row[0]));
            // A record_id twice in one batch is inserted once: the first is
            // the one stored.
            for (std::size_t i = first; i < last; ++i) {
                // Each returned id is used up by the first record that has it. For the ids A, A, B
                // with B already stored, only A comes back: the flags are true, false, false. A
                // repeat in a later group conflicts with the row inserted before it.
                const auto found = inserted.find(records[i]->keys.recordId);
                if (found != inserted.end()) {
                    stored[i] = true;
                    inserted.erase(found);
                }
            }
        }
    });
    return stored;
}

std::vector<std::string> RecordStore::find(const RecordFilter& filter) {
    // The condition that is always true lets each filter add its part with AND, whichever of them
    // are set.
    std::string sql = "SELECT body FROM records WHERE 1 = 1";
    std::vector<SqlValue> params;
    // The value is pushed first, so the list's new size is its parameter number: with only station
    // and until set they become $1 and $2. Conditions are fixed texts from below; values are
    // always bound.
    const auto where = [&](const std::optional<std::string>& value, const char* condition) {
        if (!value) return;
        params.push_back(columnText(*value));
        sql += std::string(" AND ") + condition + " $" + std::to_string(params.size());
    };
    where(filter.station, "station =");
    where(filter.since, "ended >=");
    where(filter.until, "ended <=");
    where(filter.moduleId, "module_id =");
    where(filter.outcome, "outcome =");
    // The limit is a checked number, written into the text: not every
    // database takes a bound text there.
    sql += " ORDER BY ended DESC, record_id DESC LIMIT " + std::to_string(filter.limit);
    std::vector<std::string> bodies;
    db_.transaction(TransactionKind::Shared, [&](SqlSession& session) {
        bodies.clear();
        for (auto& row : session.run(sql, params)) bodies.push_back(text(row[0]));
    });
    return bodies;
}

// Counts per station and UTC day, taken from when the run ended. A `since` in the middle of a day
// leaves that day with only its later records.
std::vector<SummaryRow> RecordStore::summary(const std::optional<std::string>& since) {
    std::string sql = "SELECT station, substr(ended, 1, 10), outcome, count(*) FROM records";
    std::vector<SqlValue> params;
    if (since) {
        sql += " WHERE ended >= $1";
        params.push_back(*since);
    }
    // The order matters to the loop below, which only compares with the last row: all outcomes of
    // one station and day must come one after another.
    sql += " GROUP BY station, substr(ended, 1, 10), outcome ORDER BY 1, 2 DESC, 3";
    std::vector<SummaryRow> rows;
    db_.transaction(TransactionKind::Shared, [&](SqlSession& session) {
        rows.clear();
        for (const auto& row : session.run(sql, params)) {
            // A new station or day opens a new entry. Counts of 2 "aborted" and 5 "programmed" for
            // one day fold into a single row with modules 7, programmed 5 and failed 2.
            if (rows.empty() || rows.back().station != text(row[0]) || rows.back().day != text(row[1]))
                rows.push_back({text(row[0]), text(row[1]), 0, 0, 0, {}});
            auto& day = rows.back();
            const long long count = std::stoll(text(row[3]));
            day.byOutcome[text(row[2])] += count;
            day.modules += count;
            // Every outcome but "programmed" counts as failed, also one this program has never
            // heard of; byOutcome keeps them apart.
            if (text(row[2]) == "programmed") day.programmed += count;
            else day.failed += count;
        }
    });
    return rows;
}

// `time` must have the same UTC form as the stored ones, since the statement compares them as
// text.
void RecordStore::markSeen(const std::string& station, const std::string& time) {
    db_.transaction(TransactionKind::Shared, [&](SqlSession& session) {
        // Another instance may have written a later time meanwhile: kept.
        session.run("INSERT INTO station_seen (station, last_seen) VALUES ($1, $2) ON CONFLICT (station)"
                    " DO UPDATE SET last_seen = excluded.last_seen WHERE station_seen.last_seen < excluded.last_seen",
                    {station, time});
    });
}

// The join starts from the tokens, so a station that has never sent live events is listed too,
// with no last_seen. A revoked station drops out, though its station_seen row stays.
std::vector<StationSeen> RecordStore::stations() {
    std::vector<StationSeen> stations;
    db_.transaction(TransactionKind::Shared, [&](SqlSession& session) {
        stations.clear();
        for (const auto& row : session.run("SELECT tokens.name, station_seen.last_seen FROM tokens LEFT JOIN"
                                           " station_seen ON station_seen.station = tokens.name"
                                           " WHERE tokens.role = 'station' AND tokens.revoked IS NULL"
                                           " ORDER BY tokens.name"))
            stations.push_back({text(row[0]), row[1]});
    });
    return stations;
}

// Returning at all is the good answer; a failure can show only as an exception.
void RecordStore::ping() {
    db_.transaction(TransactionKind::Shared, [](SqlSession& session) { session.run("SELECT 1"); });
}

}  // namespace vurn::records
