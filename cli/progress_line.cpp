/*
 * Turns a percentage, the total size and the elapsed time into one line with a 20-character bar,
 * the rate and the time left.
 */
#include "progress_line.h"

#include <cstdio>

#include "step_texts.h"

namespace vurn {

std::string progressLine(std::int32_t percent, std::size_t totalBytes, std::uint32_t elapsedMs) {
    constexpr int kWidth = 20;
    const int p = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    const int filled = p * kWidth / 100;
    std::string line = text::flashProgressCaption(percent) + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '-') + "]";
    const double done = static_cast<double>(totalBytes) * p / 100.0;
    // Without time or bytes done there is no rate to divide by. Otherwise, 10000 bytes at 45 %
    // after 9000 ms give 4500 done, 500 B/s and 11 s left.
    if (elapsedMs == 0 || done <= 0) return line;
    const double rate = done * 1000.0 / elapsedMs;
    const double left = (static_cast<double>(totalBytes) - done) / rate;
    char tail[64];
    std::snprintf(tail, sizeof tail, " %.0f B/s, %.0f s left", rate, left);
    return line + tail;
}

}  // namespace vurn
