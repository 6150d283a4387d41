#pragma once
// The simulator's command line.
#include "module_settings.h"

#include <string>
#include <vector>

namespace vurn {

struct SimOptions {
    ModuleSettings module;
    std::string link;       // symlink to the slave, replaced if present
    std::string flashOut;   // Intel HEX of the flash when the simulator ends
    std::string report;     // one JSON object per line per event
    bool exitAfterIsp = false;
    bool help = false;
};

// False with a message naming the bad argument.
bool parseSimOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error);
std::string simUsage();

}  // namespace vurn
