#pragma once
#include <memory>
#include <string>

#include "sql_database.h"

namespace vurn::records {

// "sqlite:PATH" or a libpq URI ("postgresql://...", "postgres://...").
// Throws SqlError with a message saying what is wrong.
std::unique_ptr<SqlDatabase> openDatabase(const std::string& url);

// The default when no --database is given: a file in the current folder.
inline constexpr const char* kDefaultDatabase = "sqlite:records.db";

}  // namespace vurn::records
