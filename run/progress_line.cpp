/*
 * Turns a percentage, a byte total and an elapsed time into a rate, a time left and a one-line
 * text bar.
 */
#include "progress_line.h"

#include <cstdio>

#include "step_texts.h"

namespace vurn {

namespace {

int clampedPercent(std::int32_t percent) { return percent < 0 ? 0 : (percent > 100 ? 100 : percent); }

}  // namespace

std::optional<ProgressRate> progressRate(std::int32_t percent, std::size_t totalBytes, std::uint32_t elapsedMs) {
    const double done = static_cast<double>(totalBytes) * clampedPercent(percent) / 100.0;
    // Guards both divisions below, by elapsedMs and then by the rate. 4500 of 10000 bytes done in
    // 2000 ms give 2250 B/s and about 2.4 s left.
    if (elapsedMs == 0 || done <= 0) return std::nullopt;
    const double rate = done * 1000.0 / elapsedMs;
    return ProgressRate{rate, (static_cast<double>(totalBytes) - done) / rate};
}

std::string progressLine(std::int32_t percent, std::size_t totalBytes, std::uint32_t elapsedMs) {
    constexpr int kWidth = 20;
    // 45 percent gives 45 * 20 / 100 = 9 filled cells and 11 empty ones; 99 percent still leaves
    // one empty.
    const int filled = clampedPercent(percent) * kWidth / 100;
    std::string line = text::flashProgressCaption(percent) + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '-') + "]";
    const auto rate = progressRate(percent, totalBytes, elapsedMs);
    if (!rate) return line;
    char tail[64];
    std::snprintf(tail, sizeof tail, " %.0f B/s, %.0f s left", rate->bytesPerSecond, rate->secondsLeft);
    return line + tail;
}

}  // namespace vurn
