#pragma once
// What every front end keeps of every module it programmed: a JSON object
// on one line of the site's records file and of --results, and a line of
// the command line's end table. docs/records.md describes each field.
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "package.h"

namespace vurn {

class RunEventSink;

inline constexpr int kRecordSchema = 1;

// Where a run is made and by whom, and what the user asked for: the same
// for every module of one program, but the module's label.
struct RecordSetup {
    std::string frontEnd;  // "wizard", "cli", "line", "station"
    std::string station;
    std::string operatorName;
    std::string moduleId;        // the label the user gave the module; "" none
    std::string packageMissing;  // the package file asked for that did not exist; "" none
    // Who answers the run's questions, as its events tell it: "user", or the
    // command line's "--yes", "--no", "--isp-only".
    std::string answeredBy = "user";
    // Where the run's events go as they happen besides the front end (the
    // line board's); null for nowhere. Outlives the run.
    RunEventSink* liveEvents = nullptr;
};

struct ModuleRecord {
    std::string recordId;  // a random UUID, made as the run started
    std::string started;   // when the run started, UTC, ISO 8601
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
    std::string packageSha256;  // of the package's bytes, 64 hex digits
    std::string packageFile;    // the package file's base name; "" for the built-in package
    std::string toolVersion;
    RecordSetup setup;
};

// A few words for an exit code: "programmed", "no answer", ...
std::string outcomeName(int exitCode);

// "1.24" and "2025-01-01" from the nine digits of the module's version
// reply; both empty when they are not a version.
void describeModuleVersion(const std::string& digits, std::string& version, std::string& built);

// "2025-12-16", the package's build day.
std::string packageBuiltDay(const TFirmInfo& package);

// `text` made valid UTF-8 for JSON: each byte that is no part of a valid
// UTF-8 sequence becomes the character of that number (0xFF: U+00FF), so a
// line stays valid JSON whatever a port name or a reason holds and the byte
// can still be read off.
std::string utf8ForJson(const std::string& text);

// The record's fields, in the order they are written.
nlohmann::ordered_json recordObject(const ModuleRecord& record);

// {"event": "result", then the record's own fields}: the last event of a
// module's run (run_events.h).
nlohmann::ordered_json resultEvent(const ModuleRecord& record);

// A JSON value as one line, no line end; text as UTF-8.
std::string jsonLine(const nlohmann::ordered_json& value);

// The record as one JSON object on one line, no line end.
std::string recordJson(const ModuleRecord& record);

// A new random UUID (version 4), "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
// "" when the system's generator gave nothing.
std::string newRecordId();

// Has `firmware` name the bytes it loads next by their SHA-256, for the
// record's package_sha256.
void digestPackageBytes(TFirmWare& firmware);

// The current time as "2026-12-17T09:41:07Z".
std::string utcNow();

}  // namespace vurn
