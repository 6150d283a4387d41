/*
 * Keeps a database in one SQLite file behind the SqlDatabase interface. transaction() locks the
 * shared connection, begins a write transaction and passes the object itself to the callback as
 * its session, so the callback's statements go through run(), which binds text parameters and
 * returns the rows as text or null. A failing statement throws by fail(), and transaction() rolls
 * back before the exception goes on. The callback must not call transaction() again: the mutex is
 * not recursive.
 */
#include "sql_sqlite.h"

#include <sqlite3.h>

#include <mutex>

namespace vurn::records {
namespace {

// One connection shared by every request, one statement at a time: SQLite
// writes one transaction at a time anyway.
class SqliteDatabase final : public SqlDatabase, private SqlSession {
public:
    explicit SqliteDatabase(const std::string& path) {
        const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            // SQLite mostly hands out a connection even when opening fails, to carry the message,
            // and it has to be closed too. It is null only when there was no memory for it, which
            // leaves just the code's text.
            const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw SqlError("cannot open the SQLite database " + path + ": " + why, true);
        }
        sqlite3_busy_timeout(db_, 10000);
        // WAL lets a second process read while one writes; FULL makes a
        // committed batch survive a power cut, as "stored" promises.
        run("PRAGMA journal_mode=WAL");
        run("PRAGMA synchronous=FULL");
    }
    ~SqliteDatabase() override { sqlite3_close(db_); }

    void transaction(TransactionKind, const std::function<void(SqlSession&)>& work) override {
        std::lock_guard lock(mutex_);
        // Takes the write lock at the start, so waiting for another process happens here and not
        // midway, when a read turns into a write. It stands outside the try: if it fails there is
        // nothing to roll back.
        run("BEGIN IMMEDIATE");
        try {
            work(*this);
            run("COMMIT");
        } catch (...) {
            // Not through run(), which could throw: SQLite may have rolled back by itself already,
            // and the first error must reach the caller.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

private:
    std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlValue>& params = {}) override {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
            fail();
        // Finalizes the statement on every way out, also when fail() throws.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
        for (std::size_t i = 0; i < params.size(); ++i) {
            // params[0] is $1. SQLite numbers such names by first appearance: in "b = $2 AND a =
            // $1", $2 has index 1, so the index is looked up by name.
            const std::string name = "$" + std::to_string(i + 1);
            const int at = sqlite3_bind_parameter_index(statement, name.c_str());
            if (at == 0) continue;  // not used by this statement
            const int rc = params[i] ? sqlite3_bind_text64(statement, at, params[i]->data(), params[i]->size(),
                                                           SQLITE_TRANSIENT, SQLITE_UTF8)
                                     : sqlite3_bind_null(statement, at);
            if (rc != SQLITE_OK) fail();
        }
        std::vector<SqlRow> rows;
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail();
            SqlRow row;
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                    row.emplace_back();
                } else {
                    // The text is asked for before its length, because the call may convert the
                    // value: the integer 42 becomes "42", 2 bytes.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    [[noreturn]] void fail() {
        const int code = sqlite3_errcode(db_);
        // Tells trouble with locks, the disk or the file from a fault of the statement itself,
        // such as a broken constraint. It reads the connection's last error, so no other SQLite
        // call may come between the failure and fail().
        const bool unavailable = code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_IOERR ||
                                 code == SQLITE_FULL || code == SQLITE_CANTOPEN || code == SQLITE_READONLY;
        throw SqlError(std::string("SQLite: ") + sqlite3_errmsg(db_), unavailable);
    }

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<SqlDatabase> openSqlite(const std::string& path) { return std::make_unique<SqliteDatabase>(path); }

}  // namespace vurn::records
