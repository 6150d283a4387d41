#pragma once
// The tool's own version, set once in the build (project() in CMakeLists.txt)
// and shared by every program; distinct from a firmware package's version.
#include <ostream>
#include <string>
#include <vector>

namespace vurn {

const char* toolVersion();

// True when the arguments are exactly "--version"; then "<program> <version>"
// has been written to `out`. Any other command line is left to the program,
// so its own arguments parse as before.
bool printVersionIfAsked(const std::vector<std::string>& args, const char* program, std::ostream& out);

}  // namespace vurn
