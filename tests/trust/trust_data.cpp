#include "trust_fixtures.h"

namespace vurn::test {

// Alone in its file: the fixtures' folder is compiled in, and a path
// compiled in is part of the compiler cache's key.
std::string fixturePath(const std::string& name) { return std::string(VURN_TRUST_DATA) + "/" + name; }

}  // namespace vurn::test
