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

class SqlDatabase {
public:
    virtual ~SqlDatabase() = default;
    // Runs `work` in one transaction: committed when it returns, rolled back
    // when it throws. A SchemaChange transaction excludes every other one of
    // its kind, across processes. Throws SqlError.
    virtual void transaction(TransactionKind kind, const std::function<void(SqlSession&)>& work) = 0;
};

}  // namespace vurn::records
