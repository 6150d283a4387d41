#pragma once
// Where the loaded package came from and who signed it, as the command
// line's package lines say it.
#include <string>

#include "package.h"

namespace vurn {

// "from <file>, signed by <name> (<fingerprint>)" or "from <file>, not
// signed"; "built-in" for the package the program carries.
std::string packageOrigin(const TFirmInfo& package);

}  // namespace vurn
