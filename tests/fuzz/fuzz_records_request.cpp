// Any bytes as the body of a records batch, of live events, and as a read's
// filters: never a crash or an exception; an accepted record checks again
// the same way and keeps its keys, and every refusal says why; an accepted
// event fits one notification and is the token's station's.
#include "event_check.h"
#include "record_check.h"
#include "record_query.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto check = vurn::records::checkBatch(body);
    if (!check.error.empty() && !check.records.empty()) std::abort();
    for (const auto& record : check.records) {
        if (!record.refusal.empty()) continue;
        vurn::records::RecordKeys again;
        if (!vurn::records::checkRecord(record.record, again).empty()) std::abort();
        if (again.recordId != record.keys.recordId || again.time != record.keys.time ||
            again.moduleId != record.keys.moduleId || !vurn::records::isUtcTime(again.time))
            std::abort();
        (void)record.record.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    }

    const auto events = vurn::records::checkEvents(body, "bench-3");
    if (!events.error.empty() && (!events.events.empty() || events.dropped != 0)) std::abort();
    for (const auto& event : events.events) {
        if (event.size() > vurn::records::kMaxEventBytes || event.find('\n') != std::string::npos) std::abort();
        const auto parsed = nlohmann::json::parse(event, nullptr, false);
        if (!parsed.is_object() || parsed.value("station", "") != "bench-3") std::abort();
    }

    // The same bytes as query parameters: name=value pairs split at '&'.
    vurn::records::QueryParams params;
    std::size_t start = 0;
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const auto pair = body.substr(start, end - start);
        const auto equals = pair.find('=');
        params.emplace(std::string(pair.substr(0, equals)),
                       equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1)));
        start = end + 1;
    }
    vurn::records::RecordFilter filter;
    if (vurn::records::readFilter(params, filter).empty()) {
        if (filter.limit < 1 || filter.limit > vurn::records::kMaxLimit) std::abort();
        if (filter.since && !vurn::records::isUtcTime(*filter.since)) std::abort();
        if (filter.until && !vurn::records::isUtcTime(*filter.until)) std::abort();
    }
    return 0;
}
