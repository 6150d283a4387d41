/*
 * Turns the record of one module's run into a single JSON object and supplies the texts for
 * outcome, version, dates and time in the form it uses. recordJson adds the fields in a fixed
 * order through appendField, and jsonString makes text of any bytes valid JSON. Values that are
 * not known travel as empty strings and become null only in recordJson.
 */
#include "module_record.h"

#include <chrono>
#include <cstdio>
#include <iterator>

#include "version_check.h"

namespace vurn {
namespace {

std::string dayText(int year, int month, int day) {
    char text[32];
    std::snprintf(text, sizeof text, "20%02d-%02d-%02d", year % 100, month, day);
    return text;
}

// Length of the valid UTF-8 sequence at `at`, 0 when there is none.
std::size_t utf8Length(const std::string& s, std::size_t at) {
    // Plain char may be signed, and bytes from 0x80 up would then be negative and fail the range
    // tests below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and
    // nothing valid starts above 0xF4; all of these leave length at 0.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    // Also catches a sequence cut off by the end of the text, so the reads below stay inside the
    // string.
    if (length == 0 || at + length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    const unsigned char second = byte(at + 1);
    if (lead == 0xE0 && second < 0xA0) return 0;
    // ED A0 80, for example, would be the surrogate U+D800; likewise F4 90 80 80 would be
    // U+110000, one past the last code point.
    if (lead == 0xED && second > 0x9F) return 0;
    if (lead == 0xF0 && second < 0x90) return 0;
    if (lead == 0xF4 && second > 0x8F) return 0;
    return length;
}

// The opening brace is already in `out`, so a size above 1 means a field came before and a comma
// is due. The value goes in as it stands: the caller must have encoded it as JSON.
void appendField(std::string& out, const char* name, const std::string& jsonValue) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += name;
    out += "\":";
    out += jsonValue;
}

}  // namespace

// The exit code is the index into the table, so the order of the names must follow the codes: 0 is
// "programmed", 13 is "line hung up". A code outside the table, such as 14, gives "exit 14".
std::string outcomeName(int exitCode) {
    static const char* const kNames[] = {
        "programmed",           "bad arguments",          "invalid package",   "port not opened",
        "no answer",            "bootloader refused",     "declined",          "ISP stage failed",
        "aborted",              "events removed, no ISP", "ISP stage only",    "internal failure",
        "events not removed",   "line hung up",
    };
    if (exitCode >= 0 && exitCode < static_cast<int>(std::size(kNames))) return kNames[exitCode];
    return "exit " + std::to_string(exitCode);
}

void describeModuleVersion(const std::string& digits, std::string& version, std::string& built) {
    version.clear();
    built.clear();
    const auto device = parseVersionDigits(digits);
    // Both texts were cleared first, so digits that are not exactly nine or do not parse leave
    // them empty instead of holding an earlier module's values.
    if (digits.size() != 9 || !device) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", device->version / 100, device->version % 100);
    version = text;
    built = dayText(device->year, device->month, device->day);
}

std::string packageBuiltDay(const TFirmInfo& package) { return dayText(package.Year, package.Month, package.Day); }

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto ch = static_cast<unsigned char>(text[i]);
        char escape[8];
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (ch < 0x20 || ch == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", ch);
            out += escape;
        } else if (ch >= 0x80) {
            if (const std::size_t length = utf8Length(text, i)) {
                out.append(text, i, length);
                // Steps over the whole sequence; the continue skips the single step at the loop's
                // end, which would lose a character.
                i += length;
                continue;
            }
            // A stray byte: shown as the character of that number, so the
            // line stays valid UTF-8 and the byte can still be read off.
            std::snprintf(escape, sizeof escape, "\\u%04x", ch);
            out += escape;
        } else {
            out += static_cast<char>(ch);
        }
        ++i;
    }
    return out + "\"";
}

std::string recordJson(const ModuleRecord& r) {
    const auto textOrNull = [](const std::string& s) { return s.empty() ? std::string("null") : jsonString(s); };
    char seconds[32];
    // One decimal, added without quotes as a JSON number: 12.34 is written as 12.3.
    std::snprintf(seconds, sizeof seconds, "%.1f", r.seconds);
    std::string out = "{";
    appendField(out, "time", jsonString(r.time));
    appendField(out, "port", jsonString(r.port));
    appendField(out, "code", std::to_string(r.exitCode));
    appendField(out, "outcome", jsonString(outcomeName(r.exitCode)));
    appendField(out, "seconds", seconds);
    appendField(out, "module_version", textOrNull(r.moduleVersion));
    appendField(out, "module_built", textOrNull(r.moduleBuilt));
    appendField(out, "package_version", jsonString(r.packageVersion));
    appendField(out, "package_built", jsonString(r.packageBuilt));
    appendField(out, "signer", textOrNull(r.signer));
    appendField(out, "lines_written", std::to_string(r.linesWritten));
    // A code of 0 gives null here even if the record carries a reason.
    appendField(out, "reason", r.exitCode == 0 ? std::string("null") : textOrNull(r.reason));
    return out + "}";
}

std::string utcNow() {
    using namespace std::chrono;
    // Cut to whole seconds, then to the day; the difference is the time of day. 86461 s after the
    // epoch gives 1970-01-02T00:01:01Z.
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss<seconds> time(now - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace vurn
