#pragma once
// The command line's own rendering of flash programming: a progress bar with
// the rate and the time left.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vurn {

// "Flash programming 45% completed... [#########-----------] 2600 B/s, 14 s left"
std::string progressLine(std::int32_t percent, std::size_t totalBytes, std::uint32_t elapsedMs);

}  // namespace vurn
