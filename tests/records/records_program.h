#pragma once
// The built records service program. Alone in its header: the file that
// returns it carries the program's path, and a path compiled in is part of
// the compiler cache's key, so that file must stay small.
#include <string>

namespace vurn::test {

std::string recordsProgram();

}  // namespace vurn::test
