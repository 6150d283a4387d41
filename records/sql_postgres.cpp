/*
 * Runs transactions on PostgreSQL through libpq. Each takes a connection from the idle list or
 * opens one, wraps it in a session for the work's statements, and gives it back once committed or
 * rolled back; a lost one is closed instead and the work tried once more. No two transactions use
 * a connection at the same time, so the mutex guards only the idle list and is not held while a
 * statement runs.
 */
#include "sql_postgres.h"

#include <libpq-fe.h>

#include <mutex>

#include "postgres_channel.h"
#include "postgres_error.h"

namespace vurn::records {
namespace {

using Connection = std::unique_ptr<PGconn, void (*)(PGconn*)>;
using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

class PostgresSession final : public SqlSession {
public:
    explicit PostgresSession(PGconn* conn) : conn_(conn) {}

    std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlValue>& params = {}) override {
        std::vector<const char*> values;
        values.reserve(params.size());
        // Pointers into `params`, which outlives the call; a null pointer is sent as SQL NULL,
        // distinct from an empty string.
        for (const auto& value : params) values.push_back(value ? value->c_str() : nullptr);
        Result result(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0),
                      PQclear);
        const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            // The connection's state tells a failed statement from a database out of reach, which
            // the API answers with 503.
            const bool lost = PQstatus(conn_) != CONNECTION_OK;
            throw SqlError("PostgreSQL: " + postgresError(conn_), lost);
        }
        std::vector<SqlRow> rows;
        const int count = PQntuples(result.get()), columns = PQnfields(result.get());
        rows.reserve(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            SqlRow row;
            for (int c = 0; c < columns; ++c) {
                // libpq gives an empty string for NULL too, so NULL has to be asked for
                // separately.
                if (PQgetisnull(result.get(), r, c)) row.emplace_back();
                else row.emplace_back(std::string(PQgetvalue(result.get(), r, c),
                                                  static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    PGconn* conn_;
};

// A connection per request at a time, kept for the next one; one that
// was lost is dropped, and a transaction that lost its connection is tried
// once more on a new one (a restarted server, a dropped link).
class PostgresDatabase final : public SqlDatabase {
public:
    // Connects at once, so an unreachable server shows when the database is opened; the connection
    // is kept for the first transaction.
    explicit PostgresDatabase(std::string uri) : uri_(std::move(uri)) { release(connect()); }
    ~PostgresDatabase() override = default;

    // `work` can run twice, so it must start its results afresh each time. A connection lost at
    // attempt 0 leads to attempt 1; lost again, the error is thrown. A failed connect in `acquire`
    // lies outside the `try` and is thrown without another attempt.
    void transaction(TransactionKind kind, const std::function<void(SqlSession&)>& work) override {
        for (int attempt = 0;; ++attempt) {
            Connection conn = acquire();
            try {
                PostgresSession session(conn.get());
                session.run("BEGIN");
                // A lock of the schema's own, held to the transaction's end:
                // two services starting together create the tables once.
                if (kind == TransactionKind::SchemaChange) session.run("SELECT pg_advisory_xact_lock(4804800)");
                try {
                    work(session);
                    session.run("COMMIT");
                } catch (...) {
                    // Without this a kept connection would carry the open transaction into its
                    // next use. The error thrown on is the work's own, whatever the ROLLBACK
                    // returns.
                    if (PQstatus(conn.get()) == CONNECTION_OK) PQclear(PQexec(conn.get(), "ROLLBACK"));
                    throw;
                }
                release(std::move(conn));
                return;
            } catch (const SqlError& error) {
                const bool lost = PQstatus(conn.get()) != CONNECTION_OK;
                if (!lost) {
                    release(std::move(conn));
                    throw;
                }
                // The kept connections went the same way as this one.
                dropIdle();
                if (attempt > 0) throw;
            }
        }
    }

    std::unique_ptr<SqlChannel> openChannel(const std::string& channel, std::function<void(const std::string&)> heard,
                                            std::function<void(const std::string&)> log) override {
        return openPostgresChannel(*this, uri_, channel, std::move(heard), std::move(log));
    }

private:
    Connection connect() {
        Connection conn(PQconnectdb(uri_.c_str()), PQfinish);
        if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
            throw SqlError("cannot connect to PostgreSQL: " + postgresError(conn.get()),
                           true);
        PQsetClientEncoding(conn.get(), "UTF8");
        return conn;
    }

    Connection acquire() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                Connection conn = std::move(idle_.back());
                idle_.pop_back();
                // The status is what libpq last saw: after a server restart it can still be OK
                // here. BEGIN then fails, and the retry in `transaction` takes over.
                if (PQstatus(conn.get()) == CONNECTION_OK) return conn;
            }
        }
        // Outside the lock, so a slow connect does not hold up the other threads.
        return connect();
    }

    void dropIdle() {
        std::lock_guard lock(mutex_);
        idle_.clear();
    }

    void release(Connection conn) {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(conn));
    }

    std::string uri_;
    std::mutex mutex_;
    std::vector<Connection> idle_;
};

}  // namespace

std::unique_ptr<SqlDatabase> openPostgres(const std::string& uri) { return std::make_unique<PostgresDatabase>(uri); }

}  // namespace vurn::records
