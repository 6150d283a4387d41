#pragma once
// Files of the checkout that tests read as they are.
#include <string>

namespace vurn::test {

// firmware/builtin_firmware.hex: the image the built-in package carries.
std::string builtinHexPath();

}  // namespace vurn::test
