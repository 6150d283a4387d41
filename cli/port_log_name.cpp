#include "port_log_name.h"

#include <algorithm>
#include <cctype>

namespace vurn {
namespace {

// Long by-id names stay readable; file systems refuse names past 255 bytes.
constexpr std::size_t kStemLimit = 200;

bool safeCharacter(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return std::isalnum(c) || ch == '-' || ch == '_' || ch == '.';
}

}  // namespace

std::string portLogName(const std::string& port) {
    std::string stem;
    for (const char ch : port) stem.push_back(safeCharacter(ch) ? ch : '_');
    // "/dev/x" starts with a separator, "..", ".hidden" or "\\.\COM3" with
    // dots: none of that belongs at the front of a file name.
    const auto first = stem.find_first_not_of("_.");
    stem = first == std::string::npos ? std::string() : stem.substr(first);
    if (stem.size() > kStemLimit) stem.resize(kStemLimit);
    if (stem.empty()) stem = "port";
    return stem + ".log";
}

std::vector<std::string> portLogNames(const std::vector<std::string>& ports) {
    std::vector<std::string> names;
    for (const std::string& port : ports) {
        const std::string base = portLogName(port);
        std::string name = base;
        for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n)
            name = base.substr(0, base.size() - 4) + "-" + std::to_string(n) + ".log";
        names.push_back(name);
    }
    return names;
}

}  // namespace vurn
