/*
 * Opens the token file, asks tokenFileExposure() who else may read it, and only if nobody can
 * takes the first line as the token.
 */
#include "token_file.h"

#include <fstream>
#include <sstream>

namespace vurn {

std::optional<std::string> readTokenFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the token file " + path + ": check the records setting's token-file";
        return std::nullopt;
    }
    const std::string exposure = tokenFileExposure(path);
    if (!exposure.empty()) {
        error = "the token file " + path + " is refused: " + exposure;
        return std::nullopt;
    }
    std::string token;
    std::getline(in, token);
    // Binary mode keeps the carriage return of a CRLF line, so it is trimmed too: " abc\r" gives
    // "abc". A line of blanks alone becomes empty and is refused below.
    const auto first = token.find_first_not_of(" \t\r");
    const auto last = token.find_last_not_of(" \t\r");
    token = first == std::string::npos ? "" : token.substr(first, last - first + 1);
    if (token.empty()) {
        error = "the token file " + path + " is empty: put the token the records service gave this station on its first line";
        return std::nullopt;
    }
    return token;
}

}  // namespace vurn
