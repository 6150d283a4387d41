#pragma once
// PostgreSQL's LISTEN/NOTIFY as a SqlChannel: the services on one database
// tell each other their live events. Listens on a connection of its own,
// made again by itself when lost; sends through the database's pool.
#include <functional>
#include <memory>
#include <string>

#include "sql_database.h"

namespace vurn::records {

std::unique_ptr<SqlChannel> openPostgresChannel(SqlDatabase& db, const std::string& uri, const std::string& channel,
                                                std::function<void(const std::string&)> heard,
                                                std::function<void(const std::string&)> log);

}  // namespace vurn::records
