#pragma once
// What the production line keeps of every module it programmed: a line of
// the end table and a JSON object in the results file.
#include <cstddef>
#include <string>

#include "package.h"

namespace vurn {

struct ModuleRecord {
    std::string time;  // when the run ended, UTC, ISO 8601
    std::string port;
    int exitCode = 0;
    std::string reason;  // the outcome's message when the run did not end with 0
    double seconds = 0;
    std::string moduleVersion;  // "1.24", "" when the module gave none
    std::string moduleBuilt;    // "2025-01-01"
    std::string packageVersion;
    std::string packageBuilt;
    std::string signer;  // "name (fingerprint)" of the package's trusted signer; "" unsigned or built in
    std::size_t linesWritten = 0;
};

// A few words for an exit code: "programmed", "no answer", ...
std::string outcomeName(int exitCode);

// "1.24" and "2025-01-01" from the nine digits of the module's version
// reply; both empty when they are not a version.
void describeModuleVersion(const std::string& digits, std::string& version, std::string& built);

// "2025-12-16", the package's build day.
std::string packageBuiltDay(const TFirmInfo& package);

// `text` as a JSON string, quotes included: quote, backslash and every byte
// below 0x20 escaped, and bytes that are not UTF-8 written as \u00XX so the
// line stays valid JSON whatever a port name or a reason holds.
std::string jsonString(const std::string& text);

// The record as one JSON object on one line, no line end.
std::string recordJson(const ModuleRecord& record);

// The current time as "2026-12-17T09:41:07Z".
std::string utcNow();

}  // namespace vurn
