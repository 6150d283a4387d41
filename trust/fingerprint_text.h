#pragma once
// How a key's fingerprint is written: its SHA-256 digest as lower-case hex,
// the same on every system.
#include <string>

namespace vurn {

std::string fingerprintText(const std::string& digest);

}  // namespace vurn
