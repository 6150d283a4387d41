/*
 * Turns the query parameters of a read into checked values, or into one sentence saying why they
 * are refused. Both readers go through the parameters one by one and stop at the first bad or
 * unknown one, so a mistyped name is reported instead of silently widening the result. What they
 * filled in before a refusal stays, so the output counts only when the returned text is empty.
 */
#include "record_query.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace vurn::records {
namespace {

// dump() in its default strict mode throws on bytes that are not UTF-8, which makes it the test;
// its output is dropped.
bool isUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// A day stands for its first second as a start and its last as an end.
std::string readTime(const std::string& name, const std::string& value, bool end, std::optional<std::string>& out) {
    // With `end`, 2026-12-17 becomes 2026-12-17T23:59:59Z, else 2026-12-17T00:00:00Z. As the store
    // compares with >= and <=, the same day as since and until covers all of it.
    if (isUtcTime(value)) out = value;
    else if (isDay(value)) out = value + (end ? "T23:59:59Z" : "T00:00:00Z");
    else return name + " must be a day (2026-12-17) or a UTC time (2026-12-17T09:41:07Z)";
    return {};
}

std::string unknown(const std::string& name, const char* known) {
    return "unknown parameter \"" + name + "\"; this read takes " + known;
}

}  // namespace

// Parameters that are not given leave their fields in `filter` untouched. One given twice keeps
// the last value, as a multimap holds equal names in the order they were inserted.
std::string readFilter(const QueryParams& params, RecordFilter& filter) {
    for (const auto& [name, value] : params) {
        if (!isUtf8(value)) return name + " is not UTF-8 text";
        std::string why;
        if (name == "station") filter.station = value;
        else if (name == "module_id") filter.moduleId = value;
        else if (name == "outcome") filter.outcome = value;
        else if (name == "since") why = readTime(name, value, false, filter.since);
        else if (name == "until") why = readTime(name, value, true, filter.until);
        else if (name == "limit") {
            int limit = 0;
            // from_chars takes no leading space or plus sign and reports overflow. Comparing `end`
            // with the end of the text refuses "5x", which would otherwise read as 5.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), limit);
            if (ec != std::errc() || end != value.data() + value.size() || limit < 1 || limit > kMaxLimit)
                return "limit must be a whole number from 1 to " + std::to_string(kMaxLimit);
            filter.limit = limit;
        } else {
            return unknown(name, "station, since, until, module_id, outcome and limit");
        }
        if (!why.empty()) return why;
    }
    return {};
}

std::string readSince(const QueryParams& params, std::optional<std::string>& since) {
    for (const auto& [name, value] : params) {
        // No UTF-8 check is needed here: the two forms readTime accepts are plain ASCII.
        if (name != "since") return unknown(name, "since");
        if (auto why = readTime(name, value, false, since); !why.empty()) return why;
    }
    return {};
}

}  // namespace vurn::records
