#pragma once
// Who runs the program and where, as the system names them: the defaults of
// a record's operator and station. One file per system behind this header.
#include <string>

namespace vurn {

// The computer's name; "" when the system gives none.
std::string hostName();
// The user's login name; "" when the system gives none.
std::string loginName();

}  // namespace vurn
