/*
 * Writes the system clock's time as UTC text, to the second or the millisecond, through one shared
 * formatter.
 */
#include "utc_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vurn::records {
namespace {

std::string format(bool millis) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    if (millis) {
        // Taken from the same reading as the seconds, so the two belong together: 2345 ms since
        // the epoch leaves 345, and 2005 leaves 5, padded to ".005".
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        length += static_cast<std::size_t>(std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(ms)));
    }
    return std::string(text, length) + "Z";
}

}  // namespace

std::string utcNow() { return format(false); }
std::string utcNowMillis() { return format(true); }

}  // namespace vurn::records
