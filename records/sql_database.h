#pragma once
// The one seam between the records and a database: statements with bound
// parameters ($1, $2, ... in the text, the same for every database), run
// inside a transaction. One implementation per database (sql_sqlite.cpp,
// sql_postgres.cpp); open_database.h picks one from a URL.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vurn::records {

using SqlValue = std::optional<std::string>;  // nothing is NULL
using SqlRow = std::vector<SqlValue>;

class SqlError : public std::runtime_error {
public:
    // `unavailable`: the database could not be reached, worth another try
    // later; otherwise the statement itself failed.
    SqlError(const std::string& what, bool unavailable) : std::runtime_error(what), unavailable_(unavailable) {}
    bool unavailable() const { return unavailable_; }

private:
    bool unavailable_;
};

class SqlSession {
public:
    virtual ~SqlSession() = default;
    // Runs one statement; the rows it returns, values as text.
    virtual std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
};

enum class TransactionKind { Shared, SchemaChange };

// Short messages between the services that share one database.
class SqlChannel {
public:
    virtual ~SqlChannel() = default;
    // Sends each payload (at most kMaxChannelPayload bytes) to every
    // listener on the channel, this service's own included. Throws SqlError.
    virtual void send(const std::vector<std::string>& payloads) = 0;
};

// PostgreSQL's NOTIFY takes a payload shorter than 8000 bytes.
inline constexpr std::size_t kMaxChannelPayload = 7999;

class SqlDatabase {
public:
    virtual ~SqlDatabase() = default;
    // Runs `work` in one transaction: committed when it returns, rolled back
    // when it throws. A SchemaChange transaction excludes every other one of
    // its kind, across processes. Throws SqlError.
    virtual void transaction(TransactionKind kind, const std::function<void(SqlSession&)>& work) = 0;

    // Listens on `channel`: `heard` gets every payload sent on it, on a
    // thread of the channel's own, until the channel is destroyed. A lost
    // connection is made again by itself; `log` is told of losing and
    // regaining it. nullptr for a database that one service has to itself.
    virtual std::unique_ptr<SqlChannel> openChannel(const std::string& channel,
                                                    std::function<void(const std::string&)> heard,
                                                    std::function<void(const std::string&)> log) {
        (void)channel, (void)heard, (void)log;
        return nullptr;
    }
};

}  // namespace vurn::records
