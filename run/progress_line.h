#pragma once
// The command line's own rendering of flash programming: a progress bar with
// the rate and the time left.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vurn {

// How the output can rewrite its last line: not at all (a file or a pipe),
// by a carriage return with blanks over what the longer line left (a console
// that shows escape sequences as text), or by a carriage return and the
// erase-to-end-of-line sequence (a terminal).
enum class LineRewrite { None, CarriageReturn, Escapes };

// How fast the data lines go and how long the rest will take, from the
// share done so far; none before anything is done.
struct ProgressRate {
    double bytesPerSecond = 0;
    double secondsLeft = 0;
};
std::optional<ProgressRate> progressRate(std::int32_t percent, std::size_t totalBytes, std::uint32_t elapsedMs);

// "Flash programming 45% completed... [#########-----------] 2600 B/s, 14 s left"
std::string progressLine(std::int32_t percent, std::size_t totalBytes, std::uint32_t elapsedMs);

}  // namespace vurn
