#pragma once
// --info: what the module runs, what the package holds and what a run would
// do. Only the application's version request goes out: nothing that could
// move the module into its bootloader or change it.
#include <cstddef>
#include <ostream>
#include <string>

#include "package.h"

namespace vurn {

// Exit code: 0 the module answered, 3 the port cannot be opened, 4 no usable
// answer. `log` (may be null) gets every frame in hex.
int showModuleInfo(const std::string& port, const TFirmInfo& package, std::size_t lineCount, std::ostream& out,
                   std::ostream& err, std::ostream* log);

// The report's text from what the module answered: the nine digits after
// "vz", or "" for no answer. Kept apart from the port so it can be tested.
std::string moduleInfoText(const std::string& digits, const TFirmInfo& package, std::size_t lineCount);

}  // namespace vurn
