#pragma once
// How a user may name a port: a number alone ("3") is COM<n>, the short form
// the wizard's C= has always taken and the command line's --port takes too.
#include <algorithm>
#include <optional>
#include <string>

namespace vurn {

// "COM<n>" for a positive whole number, kept as typed ("03" stays "COM03":
// the name is the user's own); nothing for any other text, which names the
// port as it stands.
inline std::optional<std::string> comPortForNumber(const std::string& text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || !std::all_of(text.begin(), text.end(), digit)) return std::nullopt;
    if (text.find_first_not_of('0') == std::string::npos) return std::nullopt;  // there is no COM0
    return "COM" + text;
}

}  // namespace vurn
