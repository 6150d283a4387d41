/*
 * Reads the arguments in one pass into a CommandLine: the first two characters, in either letter
 * case, choose the setting and the rest is its value. A later usable value replaces an earlier
 * one. Arguments with another prefix are skipped without an error.
 */
#include "command_line.h"

#include <cctype>
#include <filesystem>

#include "port_name.h"

namespace vurn {
namespace {

std::string upperPrefix(const std::string& arg) {
    std::string prefix = arg.substr(0, 2);
    for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return prefix;
}

// A number keeps the historical "COM<n>" form exactly as typed; on Linux the
// port is usually a device path, which is taken as it stands.
std::string portFromValue(const std::string& value) {
    if (const auto com = comPortForNumber(value)) return *com;
    if (value.size() > 1 && value[0] == '/') return value;
    return {};
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& args,
                            const std::function<bool(const std::string&)>& fileExists) {
    CommandLine result;
    for (const std::string& arg : args) {
        // Shorter arguments hold no prefix, and substr(2) below would throw on an empty or
        // one-character one.
        if (arg.size() < 2) continue;
        const std::string prefix = upperPrefix(arg);
        const std::string value = arg.substr(2);
        if (prefix == "P=") {
            if (value.empty()) continue;
            // Both fields can be set: a found P=a followed by a missing P=b leaves a as the
            // package and b as missing.
            if (fileExists(value)) result.packagePath = value;
            else result.missingPackage = value;
        } else if (prefix == "C=") {
            const std::string port = portFromValue(value);
            if (!port.empty()) result.comPort = port;
        }
    }
    return result;
}

bool packageFileExists(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace vurn
