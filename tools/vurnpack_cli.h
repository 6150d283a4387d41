#pragma once
// The package builder's command line, callable from tests.
#include <ostream>
#include <string>
#include <vector>

namespace vurn {

// Exit codes: 0 done; 1 invalid input (a bad hex file, a refused package, a
// field the format cannot hold); 2 wrong usage, or a file that cannot be read
// or written.
int runVurnpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vurn
