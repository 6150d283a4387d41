#pragma once
// libpq's message of a connection's last failure, as one line: the first
// line says enough, and a log line stays one line.
#include <libpq-fe.h>

#include <string>

namespace vurn::records {

inline std::string postgresError(const PGconn* conn) {
    std::string text = conn ? PQerrorMessage(conn) : "out of memory";
    const auto end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace vurn::records
