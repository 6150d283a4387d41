#pragma once
// Whether two paths name one file, however they are spelt or linked. Device
// nodes count too, which the standard library's comparison refuses to judge.
#include <string>

namespace vurn {

// False when either path names nothing.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace vurn
