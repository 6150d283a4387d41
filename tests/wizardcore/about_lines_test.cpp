/*
 * Checks the text that aboutLines builds from a firmware identity, a note and a date formatter,
 * comparing the whole list so that order, spacing and absent lines all count. Each table row
 * supplies the inputs and the expected lines, and one parameterized test runs them all. Passing
 * isoDate in keeps the expected dates independent of locale.
 */
#include <ostream>
#include <gtest/gtest.h>

#include <cstdio>

#include "about_lines.h"
#include "tool_version.h"

using namespace vurn;

namespace {

// A date format that shows exactly which date the lines asked for.
std::string isoDate(const DateTime& d) {
    // A four-digit year needs 10 characters plus the terminator; snprintf cuts off anything longer
    // than 15.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// Build time stays text, so rows can also pass malformed numbers such as "12ab".
TFirmInfo identity(std::string version, std::string buildTime, std::uint8_t source, std::string file = {}) {
    TFirmInfo i;
    i.Version = std::move(version);
    i.BuildTime = std::move(buildTime);
    i.Source = source;
    i.FileName = std::move(file);
    return i;
}

struct Case {
    const char* name;
    TFirmInfo info;
    std::string note;
    // Leaves out the closing tool line, which the test body appends.
    std::vector<std::string> lines;
};

// Rows print as their names, not their bytes, in test listings.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

class AboutLines : public ::testing::TestWithParam<Case> {};

TEST_P(AboutLines, ListsIdentityFileNoteLoaderAndTool) {
    const Case& c = GetParam();
    std::vector<std::string> expected = c.lines;
    // The tool's own version, as --version prints it, closes every box.
    expected.push_back(std::string("flashvurn480 ") + toolVersion());
    EXPECT_EQ(aboutLines(c.info, c.note, isoDate), expected);
}

// Source 1 yields "(Memory)", 0 yields "(File)" plus the path line, and 7 yields no suffix. The
// value 1765886400 is noon UTC on 2025-12-16.
INSTANTIATE_TEST_SUITE_P(
    Cases, AboutLines,
    ::testing::Values(
        Case{"BuiltIn", identity("1.25", "1765886400", 1), "",
             {"Firmware v.1.25  2025-12-16 (Memory)", "Loader   v.1.1b EN"}},
        Case{"FromFile", identity("1.25", "1765886400", 0, "C:\\pkg\\a.bin"), "",
             {"Firmware v.1.25  2025-12-16 (File)", "C:\\pkg\\a.bin", "Loader   v.1.1b EN"}},
        Case{"ZeroBuildTimeIsTheEpoch", identity("1.0", "0", 1), "",
             {"Firmware v.1.0  1970-01-01 (Memory)", "Loader   v.1.1b EN"}},
        Case{"BuildTimeNotANumberReadsAsZero", identity("1.0", "12ab", 1), "",
             {"Firmware v.1.0  1970-01-01 (Memory)", "Loader   v.1.1b EN"}},
        Case{"TenCharacterVersionShownWhole", identity("0123456789", "0", 1), "",
             {"Firmware v.0123456789  1970-01-01 (Memory)", "Loader   v.1.1b EN"}},
        Case{"UnknownSourceHasNoSuffix", identity("1.0", "0", 7), "",
             {"Firmware v.1.0  1970-01-01", "Loader   v.1.1b EN"}},
        Case{"NoteBeforeTheLoader", identity("1.25", "0", 1), "P=x.bin: no such file",
             {"Firmware v.1.25  1970-01-01 (Memory)", "P=x.bin: no such file", "Loader   v.1.1b EN"}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
