#pragma once
// A station's token, read from a file only its owner can read. A token
// others can read is as good as theirs, so such a file is refused.
#include <optional>
#include <string>

namespace vurn {

// The token (the file's first line, blanks around it removed), or nothing
// with `error` saying why and what to do.
std::optional<std::string> readTokenFile(const std::string& path, std::string& error);

// What the system's own check finds wrong with who may read the file: empty
// when only its owner may. One file per system.
std::string tokenFileExposure(const std::string& path);

}  // namespace vurn
