#pragma once
// Writes a small file whole or not at all: a temporary file beside it, synced,
// then renamed over it, never through a link. One file per system.
#include <string>

namespace vurn {

bool replaceFile(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace vurn
