#pragma once
// The service's HTTP API on a cpp-httplib server: the routes, the tokens'
// check, and the answers; what a request may hold is decided in
// record_check.h and record_query.h.
#include <functional>
#include <string>

namespace httplib {
class Server;
}

namespace vurn::records {

class RecordStore;

inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

// `log` receives one line per request (never a header, so never a token).
void installRecordsApi(httplib::Server& server, RecordStore& store, std::function<void(const std::string&)> log);

}  // namespace vurn::records
