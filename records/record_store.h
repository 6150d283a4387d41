#pragma once
// The records and the tokens, on any SqlDatabase: the schema and its
// versions, storing a batch once per record_id, the filtered reads and the
// summary. Holds nothing between calls but the database.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "record_check.h"
#include "sql_database.h"

namespace vurn::records {

enum class Role { Station, Viewer };
const char* roleName(Role role);

struct TokenHolder {
    std::string name;
    Role role = Role::Viewer;
    std::string created;
    std::optional<std::string> revoked;  // when
};

struct RecordFilter {
    std::optional<std::string> station, since, until, moduleId, outcome;  // since/until: UTC times, inclusive
    int limit = 1000;
};

struct SummaryRow {
    std::string station;
    std::string day;  // "2026-12-17", of the runs' end
    long long modules = 0;
    long long programmed = 0;
    long long failed = 0;
    std::map<std::string, long long> byOutcome;
};

struct StationSeen {
    std::string station;
    std::optional<std::string> lastSeen;  // RFC 3339 with milliseconds; none before its first events
};

// A request the store refuses for a reason the user can mend (a name taken).
class StoreRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RecordStore {
public:
    // Creates or updates the schema. Throws SqlError, or StoreRefusal for a
    // database made by a newer version of the service.
    explicit RecordStore(SqlDatabase& db);

    static int schemaVersion();

    // Only the token's hash is kept. A revoked name may be given a new token.
    void addToken(const std::string& name, Role role, const std::string& tokenHash);
    // False when no such name holds a token.
    bool revoke(const std::string& name);
    std::vector<TokenHolder> tokenHolders();
    // The holder of a token that is not revoked.
    std::optional<TokenHolder> holderOf(const std::string& tokenHash);

    // Stores the accepted records of a batch in one transaction, as written
    // by `station`; for each, true when stored now, false when its record_id
    // was already there (from an earlier batch or earlier in this one).
    std::vector<bool> store(const std::string& station, const std::vector<const CheckedRecord*>& records);

    // The stored records (JSON texts), newest first.
    std::vector<std::string> find(const RecordFilter& filter);
    std::vector<SummaryRow> summary(const std::optional<std::string>& since);

    // The station sent live events at `time` (a later time than the one
    // kept replaces it).
    void markSeen(const std::string& station, const std::string& time);
    // Every station holding a token (not revoked), by name, with when it
    // was last seen.
    std::vector<StationSeen> stations();

    // A statement that reaches the database, for the health check.
    void ping();

private:
    SqlDatabase& db_;
};

}  // namespace vurn::records
