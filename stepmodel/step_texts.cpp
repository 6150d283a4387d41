/*
 * Builds the wizard texts that depend on a value, joining the header's fixed wording with a
 * version, port, percentage or time.
 */
#include "step_texts.h"

#include <cstdio>

namespace vurn::text {

// Matches whole captions, so any other text gives npos; the L of "--> Log" is at index 4.
std::size_t accessKeyAt(std::string_view caption) {
    if (caption == kNext || caption == kAbort || caption == kStartAgain) return 0;
    if (caption == kLogButton) return caption.find('L');
    return std::string_view::npos;
}

std::string windowCaption(std::string_view version) {
    return std::string(kWindowCaption) + std::string(version.substr(0, 10));
}

std::string portOpenError(std::string_view port) {
    // Cuts around the two characters of %s, so the port name is never read as a format.
    const std::string_view pattern = kPortOpenError;
    const std::size_t at = pattern.find("%s");
    return std::string(pattern.substr(0, at)) + std::string(port) + std::string(pattern.substr(at + 2));
}

std::string flashProgressCaption(std::int32_t percent) {
    return std::string(kFlashProgramming) + " " + std::to_string(percent) + "% completed...";
}

std::string flashProgressTitle(std::int32_t percent) {
    return std::string(kApplicationTitle) + " " + std::to_string(percent) + "%";
}

std::string elapsedText(std::int64_t seconds) {
    // Negative time shows as 00:00:00, and 90061 seconds give 25:01:01.
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>((seconds / 60) % 60), static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace vurn::text
