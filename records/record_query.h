#pragma once
// The filters of a read (?station=&since=&until=&module_id=&outcome=&limit=),
// checked before they reach a database.
#include <map>
#include <string>

#include "record_store.h"

namespace vurn::records {

using QueryParams = std::multimap<std::string, std::string>;

inline constexpr int kDefaultLimit = 1000;
inline constexpr int kMaxLimit = 10000;

// Fills `filter`; returns why the parameters are refused, or an empty text.
std::string readFilter(const QueryParams& params, RecordFilter& filter);
// For the summary: only since.
std::string readSince(const QueryParams& params, std::optional<std::string>& since);

}  // namespace vurn::records
