/*
 * Maps step codes to the words shown for them and renders the flash progress bar. The two text
 * tables complement each other: codes 30 to 33 have no panel caption but a status text, and a code
 * found in neither gives the caller nothing to print.
 */
#include "step_texts.h"

#include <cstdio>

#include "progress_text.h"

namespace vurn {

std::uint8_t normalisedStep(std::uint8_t code) {
    if (code == 1 || code == 2) return code;
    // 1 and 2 have already returned, so only 0 and 3 match here, and 0 is raised to 3. At the
    // other end, 200 becomes 39.
    if (code <= 3) return 3;
    if (code >= 39) return 39;
    return code;
}

std::optional<std::string> panelCaption(std::uint8_t code) {
    switch (code) {
        case 4: return "Connect RS 232 wire to PC port and VURN-480 module";
        case 6: return "Select COM port";
        case 7: return "Flash programming starting";
        case 9: return "Device identification";
        case 21: return "Memory erasing";
        case 22: return "Memory erasing completed";
        case 26:
        case 27: return "Flash programming";
        case 34:
        case 36: return "ISP programing";
        case 39: return "Disconnect RS 232 wire";
        default: return std::nullopt;
    }
}

std::string statusText(std::uint8_t code) {
    switch (code) {
        case 30: return "Resetting the module into its application";
        case 31: return "Events removing ...";
        case 32: return "Events removed";
        case 33: return "Flash programming completed successfully";
        default: return "";
    }
}

std::string progressLine(std::int32_t percent, std::size_t totalBytes, std::uint32_t elapsedMs) {
    constexpr int kWidth = 20;
    const int p = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    // Rounds down: 45 % fills 9 of the 20 places and 99 % fills 19, so the bar is full only at
    // 100.
    const int filled = p * kWidth / 100;
    std::string line = flashProgressCaption(percent) + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '-') + "]";
    const double done = static_cast<double>(totalBytes) * p / 100.0;
    if (elapsedMs == 0 || done <= 0) return line;
    const double rate = done * 1000.0 / elapsedMs;
    const double left = (static_cast<double>(totalBytes) - done) / rate;
    char tail[64];
    std::snprintf(tail, sizeof tail, " %.0f B/s, %.0f s left", rate, left);
    return line + tail;
}

}  // namespace vurn
