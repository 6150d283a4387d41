#pragma once
#include <memory>
#include <string>

#include "sql_database.h"

namespace vurn::records {

// A PostgreSQL database by its libpq URI (postgresql://...). Connects at
// once, so that a wrong URI is reported at start. Throws SqlError.
std::unique_ptr<SqlDatabase> openPostgres(const std::string& uri);

}  // namespace vurn::records
