#include "source_tree.h"

namespace vurn::test {

std::string builtinHexPath() { return VURN_BUILTIN_HEX; }

}  // namespace vurn::test
