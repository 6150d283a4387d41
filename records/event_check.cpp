/*
 * Filters a station's posted body down to the events worth passing on. A body that is wrong as a
 * whole sets the batch's error and ends the check, while a single bad event is only counted as
 * dropped and its neighbours still pass. Accepted events leave as one-line JSON text stamped with
 * the station's name.
 */
#include "event_check.h"

#include <array>

#include <nlohmann/json.hpp>

#include "json_depth.h"

namespace vurn::records {
namespace {

using nlohmann::json;

// The events of the command line's `--progress json`, which every front end
// sends.
constexpr std::array<std::string_view, 6> kEventNames = {"step", "progress", "question", "answer", "isp", "result"};

// An event nests a record at most; deeper is no event of ours.
constexpr int kMaxDepth = 16;

bool isKnownEvent(const json& event) {
    const auto name = event.find("event");
    if (name == event.end() || !name->is_string()) return false;
    for (const auto known : kEventNames)
        if (*name == known) return true;
    return false;
}

bool hasPort(const json& event) {
    const auto port = event.find("port");
    return port != event.end() && port->is_string() && port->get_ref<const std::string&>().size() <= kMaxPortChars;
}

}  // namespace

EventBatch checkEvents(std::string_view body, const std::string& station) {
    EventBatch batch;
    // With exceptions off, a syntax error comes back as a discarded value instead of a throw.
    json events = json::parse(body.begin(), body.end(), nullptr, false);
    if (events.is_discarded()) {
        batch.error = "the body is not JSON (or not UTF-8); send a JSON array of events";
        return batch;
    }
    if (!events.is_array()) {
        batch.error = "the body must be a JSON array of events, even for one event";
        return batch;
    }
    if (events.size() > kMaxEventsPerBatch) {
        batch.error = "a request holds at most " + std::to_string(kMaxEventsPerBatch) +
                      " events; send them in smaller requests";
        return batch;
    }
    batch.events.reserve(events.size());
    for (auto& event : events) {
        // Depth is checked before dump() below, which recurses. The event itself counts as a
        // level: 16 nested levels pass, 17 do not.
        if (!event.is_object() || !isKnownEvent(event) || !hasPort(event) || !nestsAtMost(event, kMaxDepth)) {
            ++batch.dropped;
            continue;
        }
        event["station"] = station;
        std::string text = event.dump(-1, ' ', false, json::error_handler_t::replace);
        // Measured on the final text, since the station's name and replaced bytes change the
        // length.
        if (text.size() > kMaxEventBytes) {
            ++batch.dropped;
            continue;
        }
        batch.events.push_back(std::move(text));
    }
    return batch;
}

}  // namespace vurn::records
