/*
 * Reads version numbers and dates from the module's reply and the package, compares them and words
 * the question for the user. Both versions are brought to the same scale, where 123 means 1.23, so
 * they compare as plain integers. The parsers return nothing for malformed text, and the
 * comparisons expect values that were parsed successfully.
 */
#include "version_check.h"

#include <cstdio>
#include <tuple>

#include "escaped_bytes.h"

namespace vurn {
namespace {

// Unlike std::isdigit, this ignores the locale and accepts negative char values.
bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Checks nothing itself: the range must lie inside the text and hold digits only.
int digitsValue(const std::string& text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// Escaped: the version comes from the package file, and a control byte in
// it must not reach the terminal or the question box as such.
std::string charAt(const std::string& text, std::size_t position1) {
    // Positions count from 1, and one past the end gives an empty string.
    return position1 <= text.size() ? escapedBytes(text.substr(position1 - 1, 1)) : std::string();
}

}  // namespace

// "120090109" gives version 120, day 9, month 1, year 9. Characters after the ninth are ignored.
std::optional<DeviceFirmware> parseVersionDigits(const std::string& nine) {
    if (nine.size() < 9) return std::nullopt;
    for (std::size_t i = 0; i < 9; ++i)
        if (!isDigit(nine[i])) return std::nullopt;
    DeviceFirmware fw;
    fw.version = digitsValue(nine, 0, 3);
    fw.day = digitsValue(nine, 3, 2);
    fw.month = digitsValue(nine, 5, 2);
    fw.year = digitsValue(nine, 7, 2);
    return fw;
}

std::optional<int> packageVersionNumber(const std::string& version) {
    if (version.size() < 4 || !isDigit(version[0]) || !isDigit(version[2]) || !isDigit(version[3]))
        return std::nullopt;
    // "1.23" gives 100 + 20 + 3 = 123; the second character is skipped unchecked.
    return (version[0] - '0') * 100 + (version[2] - '0') * 10 + (version[3] - '0');
}

bool packageIsNewer(int packageVersion, const TFirmInfo& package, const DeviceFirmware& device) {
    if (packageVersion != device.version) return packageVersion > device.version;
    // Tuples compare from the left, so the year decides before the month and the day. An equal
    // version and date is not newer.
    return std::make_tuple(int{package.Year}, int{package.Month}, int{package.Day}) >
           std::make_tuple(device.year, device.month, device.day);
}

bool eventsMustBeRemoved(int packageVersion, const DeviceFirmware& device) {
    // From 100 to 123 is true; from 101 to 123 is false.
    return device.version <= 100 && packageVersion > 100;
}

std::string versionText(const TFirmInfo& package) {
    char text[96];
    std::snprintf(text, sizeof text, "v %s.%s%s 20%02d-%02d-%02d", charAt(package.Version, 1).c_str(),
                  charAt(package.Version, 3).c_str(), charAt(package.Version, 4).c_str(), int{package.Year},
                  int{package.Month}, int{package.Day});
    return text;
}

std::string moduleFirmwareNote(const DeviceFirmware& device, const TFirmInfo& package) {
    char text[48];
    // The padding keeps 105 as "1.05".
    std::snprintf(text, sizeof text, "v %d.%02d 20%02d-%02d-%02d", device.version / 100, device.version % 100,
                  device.year, device.month, device.day);
    return std::string("The module holds ") + text + "; the package is " + versionText(package);
}

std::string confirmationText(bool newer, bool eventsToRemove, const std::string& versionText) {
    std::string text = "Firmware revision (" + versionText + ") is " + (newer ? "a" : "NOT a") +
                       " newer version for this device !\r";
    if (eventsToRemove) text += "Flash programming this version software will remove events\r";
    return text + "Continue with programming ?";
}

}  // namespace vurn
