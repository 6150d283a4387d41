/*
 * Turns a finished run's ModuleRecord into one line of JSON, and makes the texts that go into it:
 * outcome names, version and day texts, ids and times. recordObject() lays out the fields, passing
 * the free texts through utf8ForJson(); recordJson() and resultEvent() both build on it, so the
 * records file and the events carry the same fields. jsonLine() does the final writing.
 */
#include "module_record.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "fingerprint_text.h"
#include "system_crypto.h"
#include "version_check.h"

namespace vurn {
namespace {

// Takes the year with or without its century: 25 and 2025 both give "2025-…".
std::string dayText(int year, int month, int day) {
    char text[32];
    std::snprintf(text, sizeof text, "20%02d-%02d-%02d", year % 100, month, day);
    return text;
}

// Length of the valid UTF-8 sequence at `at`, 0 when there is none.
std::size_t utf8Length(const std::string& s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // Continuation bytes, 0xC0, 0xC1 and anything from 0xF5 up match no case and leave the length
    // 0.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    // Checked before the following bytes are read, so a sequence cut off by the end of the text is
    // refused without reading past it.
    if (length == 0 || at + length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    const unsigned char second = byte(at + 1);
    // What each line refuses, by example: E0 80 AF is an overlong "/", ED A0 80 the surrogate
    // U+D800, F0 80 80 80 an overlong zero and F4 90 80 80 is U+110000.
    if (lead == 0xE0 && second < 0xA0) return 0;
    if (lead == 0xED && second > 0x9F) return 0;
    if (lead == 0xF0 && second < 0x90) return 0;
    if (lead == 0xF4 && second > 0x8F) return 0;
    return length;
}

}  // namespace

std::string outcomeName(int exitCode) {
    // The position is the exit code, so the order must not change and a new code's name goes at
    // the end. Code 13 gives "line hung up", 14 falls through to "exit 14".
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
    // Both texts were cleared above, so digits refused here leave no values of an earlier module
    // behind.
    if (digits.size() != 9 || !device) return;
    char text[16];
    // The last two digits are the part after the point: 124 gives "1.24", 105 gives "1.05".
    std::snprintf(text, sizeof text, "%d.%02d", device->version / 100, device->version % 100);
    version = text;
    built = dayText(device->year, device->month, device->day);
}

std::string packageBuiltDay(const TFirmInfo& package) { return dayText(package.Year, package.Month, package.Day); }

std::string utf8ForJson(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch < 0x80) {
            out += static_cast<char>(ch);
            ++i;
        } else if (const std::size_t length = utf8Length(text, i)) {
            out.append(text, i, length);
            i += length;
        } else {
            // U+0080 to U+00FF in UTF-8.
            out += static_cast<char>(0xC0 | (ch >> 6));
            // For 0xFF the two bytes are 0xC0 | 3 = C3 and 0x80 | 0x3F = BF, which is U+00FF.
            out += static_cast<char>(0x80 | (ch & 0x3F));
            // Moves on by one byte only, so a valid character right after a broken start is kept:
            // E2 41 becomes U+00E2 and "A".
            ++i;
        }
    }
    return out;
}

nlohmann::ordered_json resultEvent(const ModuleRecord& record) {
    // The record's own object, with the event put in front of its fields.
    nlohmann::ordered_json object{{"event", "result"}};
    object.update(recordObject(record));
    return object;
}

nlohmann::ordered_json recordObject(const ModuleRecord& r) {
    using Json = nlohmann::ordered_json;
    const auto text = [](const std::string& s) { return Json(utf8ForJson(s)); };
    // Fields that may be missing are written as null when empty. Those that use text() directly
    // stay strings, so a record whose id could not be made has "" there.
    const auto textOrNull = [&](const std::string& s) { return s.empty() ? Json(nullptr) : text(s); };
    Json out;
    out["time"] = text(r.time);
    out["port"] = text(r.port);
    out["code"] = r.exitCode;
    out["outcome"] = outcomeName(r.exitCode);
    // Tenths of a second: more would only show the timer's noise.
    out["seconds"] = std::round(r.seconds * 10) / 10;
    out["module_version"] = textOrNull(r.moduleVersion);
    out["module_built"] = textOrNull(r.moduleBuilt);
    out["package_version"] = text(r.packageVersion);
    out["package_built"] = text(r.packageBuilt);
    out["signer"] = textOrNull(r.signer);
    out["lines_written"] = r.linesWritten;
    // A run that ended with 0 has a null reason, even if the record holds a text.
    out["reason"] = r.exitCode == 0 ? Json(nullptr) : textOrNull(r.reason);
    out["schema"] = kRecordSchema;
    out["record_id"] = text(r.recordId);
    out["started"] = text(r.started);
    out["front_end"] = text(r.setup.frontEnd);
    out["station"] = textOrNull(r.setup.station);
    out["operator"] = textOrNull(r.setup.operatorName);
    out["tool_version"] = text(r.toolVersion);
    out["package_sha256"] = textOrNull(r.packageSha256);
    out["package_file"] = textOrNull(r.packageFile);
    out["package_missing"] = textOrNull(r.setup.packageMissing);
    out["module_id"] = textOrNull(r.setup.moduleId);
    return out;
}

std::string jsonLine(const nlohmann::ordered_json& value) {
    // Every text went through utf8ForJson, so the library's strict check
    // never throws; were one missed, U+FFFD still keeps the line valid.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string recordJson(const ModuleRecord& record) { return jsonLine(recordObject(record)); }

std::string newRecordId() {
    unsigned char bytes[16];
    if (!systemRandomBytes(bytes, sizeof bytes)) return "";
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Keeps the low six bits and sets the top two to 10: 0xFF becomes 0xBF, so the 17th hex digit
    // lies between 8 and B.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    std::string out = fingerprintText(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    // From the back, so that a hyphen put in does not shift the places still to come. The 32
    // digits become 36 characters in groups of 8, 4, 4, 4 and 12.
    for (const std::size_t at : {20, 16, 12, 8}) out.insert(at, 1, '-');
    return out;
}

void digestPackageBytes(TFirmWare& firmware) {
    firmware.setBytesDigest([](const std::string& bytes) { return fingerprintText(sha256Digest(bytes)); });
}

std::string utcNow() {
    using namespace std::chrono;
    // Rounded down to the second and then to the day; what is left between the two is the time of
    // day. 34,867 seconds after midnight give 09:41:07.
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
