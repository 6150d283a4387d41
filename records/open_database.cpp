/*
 * Chooses the database backend by the URL's prefix and throws SqlError for a URL it can't place.
 */
#include "open_database.h"

#include "sql_postgres.h"
#include "sql_sqlite.h"

namespace vurn::records {

std::unique_ptr<SqlDatabase> openDatabase(const std::string& url) {
    if (url.starts_with("sqlite:")) {
        // Drops the seven characters of "sqlite:", so "sqlite:records.db" opens "records.db".
        const std::string path = url.substr(7);
        if (path.empty()) throw SqlError("the database URL sqlite: names no file; use sqlite:PATH", false);
        return openSqlite(path);
    }
    // PostgreSQL gets the URL whole, prefix included.
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) return openPostgres(url);
    throw SqlError("unknown database URL \"" + url +
                       "\": use sqlite:PATH or postgresql://[user@][host][:port]/database",
                   false);
}

}  // namespace vurn::records
