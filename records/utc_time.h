#pragma once
// The service's clock as its texts show it: UTC, RFC 3339.
#include <string>

namespace vurn::records {

// "2026-12-18T13:01:02Z": the records' own form (when received, made, revoked).
std::string utcNow();
// "2026-12-18T13:01:02.345Z": the live events' form (last seen, server time).
std::string utcNowMillis();

}  // namespace vurn::records
