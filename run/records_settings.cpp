/*
 * Builds one settings object by laying each folder's records.conf over the values read before it.
 * readRecordsSettings picks the files and their order; readRecordsConf splits each into lines and
 * stores the values through the key table. A bad line does not stop the reading: it is noted in
 * `problems`, which gathers across the files, while the good lines still take effect.
 */
#include "records_settings.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vurn {
namespace {

// Every key the file may hold, and where its value goes; a new key is a row.
struct Key {
    const char* name;
    std::string RecordsSettings::*value;
};
constexpr Key kKeys[] = {
    {"file", &RecordsSettings::file},
    {"station", &RecordsSettings::station},
    {"operator", &RecordsSettings::operatorName},
    {"server", &RecordsSettings::server},
    {"token-file", &RecordsSettings::tokenFile},
    {"ca-file", &RecordsSettings::caFile},
    {"allow-plain-http", &RecordsSettings::allowPlainHttp},
};

// Also drops the carriage return that getline leaves from CRLF line ends; text of blanks alone
// gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string knownKeys() {
    std::string names;
    for (const Key& key : kKeys) names += (names.empty() ? "" : ", ") + std::string(key.name);
    return names;
}

}  // namespace

void readRecordsConf(const std::string& path, const std::string& text, RecordsSettings& settings) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        const std::string where = path + " line " + std::to_string(number) + ": ";
        // Splits at the first equals sign, so a value may hold others: `file = a=b` stores `a=b`.
        const auto equals = content.find('=');
        if (equals == std::string::npos) {
            settings.problems.push_back(where + "\"" + content + "\" is not `key = value`; no records are written until it is mended");
            continue;
        }
        const std::string name = trimmed(content.substr(0, equals));
        const Key* key = nullptr;
        for (const Key& candidate : kKeys)
            if (name == candidate.name) key = &candidate;
        if (!key) {
            settings.problems.push_back(where + "unknown key \"" + name + "\" (known: " + knownKeys() +
                                        "); no records are written until it is mended");
            continue;
        }
        // An empty value is stored as well, so `station =` in a later file clears what an earlier
        // one set.
        settings.*(key->value) = trimmed(content.substr(equals + 1));
    }
}

RecordsSettings readRecordsSettings(const SettingsFolders& folders) {
    RecordsSettings settings;
    std::vector<std::string> order = folders.site;
    // The user's folder goes last so that its keys override the site's.
    if (!folders.user.empty()) order.push_back(folders.user);
    for (const std::string& folder : order) {
        const std::filesystem::path path = std::filesystem::path(folder) / kRecordsConfName;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Catches a file that could not be opened. An empty file sets the fail bit on `text`
        // instead, so it adds nothing and is no problem.
        if (!in) {
            settings.problems.push_back(path.string() + " cannot be read; no records are written until it can");
            continue;
        }
        readRecordsConf(path.string(), text.str(), settings);
    }
    return settings;
}

}  // namespace vurn
