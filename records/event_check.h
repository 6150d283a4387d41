#pragma once
// What the service passes on as a station's live events, apart from any
// server: a JSON array of objects, each with a known "event" and a "port";
// the rest of each object travels as the station sent it. Free of I/O so
// that it can be fuzzed beside the records' check.
#include <string>
#include <string_view>
#include <vector>

namespace vurn::records {

// More events than this in one body are refused whole: a station gathers
// about 100 ms of its ports' events per request.
inline constexpr std::size_t kMaxEventsPerBatch = 1000;
// A port name longer than this is no port a station names.
inline constexpr std::size_t kMaxPortChars = 200;
// One event as passed on, in bytes: it must fit one PostgreSQL NOTIFY
// (under 8000 bytes) with the sender's tag, so that every instance's boards
// see the same events. A record is about 1 KiB.
inline constexpr std::size_t kMaxEventBytes = 7900;

struct EventBatch {
    std::string error;                // the whole body refused (not a JSON array, too many): why
    std::vector<std::string> events;  // accepted, as compact JSON with "station" set
    std::size_t dropped = 0;
};

// Parses and checks a request body; "station" of every accepted event is
// `station`, whatever the body says. Never throws for any bytes.
EventBatch checkEvents(std::string_view body, const std::string& station);

}  // namespace vurn::records
