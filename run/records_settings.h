#pragma once
// The site's records setting, records.conf, read the same way by every
// front end: one file in each settings folder (the site's, then the
// user's), the later overriding the earlier key by key. Lines are
// `key = value`; `#` begins a comment line; blank lines are ignored.
#include <string>
#include <vector>

#include "settings_folders.h"

namespace vurn {

inline constexpr const char* kRecordsConfName = "records.conf";

struct RecordsSettings {
    std::string file;          // where every run appends its record; "" for none
    std::string station;       // "" for the host name
    std::string operatorName;  // "" for the login name
    // The records service the file is the outbox of; "" for none.
    std::string server;
    std::string tokenFile;  // the station's token, readable by its owner only
    std::string caFile;     // "" for the system's certificate store
    // "yes": a plain http:// server off this computer is used all the same
    // (the token then crosses the network readable), as the service's own
    // --allow-plain-http.
    std::string allowPlainHttp;
    // Each bad line or unknown key, naming the file and the line. Any at
    // all and no record is written, so a typing error cannot send records
    // somewhere unintended.
    std::vector<std::string> problems;
};

// Reads one file's `text` (named `path` in messages) over `settings`.
void readRecordsConf(const std::string& path, const std::string& text, RecordsSettings& settings);

// Reads records.conf in each of `folders`; a folder without one adds
// nothing, one that cannot be read is a problem.
RecordsSettings readRecordsSettings(const SettingsFolders& folders);

}  // namespace vurn
