#include "about_lines.h"

#include <charconv>
#include <cstdint>

#include "tool_version.h"

namespace vurn {
namespace {

// A build time that is not a whole decimal number reads as 0 (1970-01-01).
std::int64_t buildSeconds(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return 0;
    return value;
}

}  // namespace

std::string firmwareLine(const TFirmInfo& info, const ShortDateText& shortDate) {
    std::string suffix;
    if (info.Source == 0) suffix = " (File)";
    else if (info.Source == 1) suffix = " (Memory)";
    return "Firmware v." + info.Version + "  " + shortDate(secondsToDate(buildSeconds(info.BuildTime))) + suffix;
}

std::vector<std::string> aboutLines(const TFirmInfo& info, const std::string& note,
                                    const ShortDateText& shortDate) {
    std::vector<std::string> lines{firmwareLine(info, shortDate)};
    if (info.Source == 0) lines.push_back(info.FileName);
    if (!note.empty()) lines.push_back(note);
    lines.push_back("Loader   v.1.1b EN");
    // As --version prints it: the package and the loader do not tell which
    // program a technician runs.
    lines.push_back(std::string("flashvurn480 ") + toolVersion());
    return lines;
}

}  // namespace vurn
