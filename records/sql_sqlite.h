#pragma once
#include <memory>
#include <string>

#include "sql_database.h"

namespace vurn::records {

// A database file, created when missing. Throws SqlError.
std::unique_ptr<SqlDatabase> openSqlite(const std::string& path);

}  // namespace vurn::records
