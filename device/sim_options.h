#pragma once
// The simulator's command line.
#include "module_settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vurn {

// One module: how it behaves, and where its line and files go.
struct ModuleOptions {
    ModuleSettings module;
    std::string link;       // symlink to the slave, replaced if present
    std::string flashOut;   // Intel HEX of the flash when the simulator ends
    std::string report;     // one JSON object per line per event
};

// The options given before any --module section, which every module takes,
// and what the whole simulator does.
struct SimOptions : ModuleOptions {
    std::uint32_t moduleCount = 1;
    // One entry per module, in order: the common options with their paths
    // numbered when there are several modules, then the module's own section.
    std::vector<ModuleOptions> modules;
    bool exitAfterIsp = false;
    bool help = false;
};

// Most modules one simulator serves: each takes three descriptors (its
// pseudo-terminal's two ends and its report), which keeps 256 well inside
// the usual limit of 1024 open files.
constexpr std::uint32_t kMaxModules = 256;

// False with a message naming the bad argument.
bool parseSimOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error);
std::string simUsage();
// `path` for module `number` of several: "-N" before the file name's
// extension ("/tmp/vurn" gives "/tmp/vurn-3", "out.hex" gives "out-3.hex").
std::string numberedPath(const std::string& path, std::uint32_t number);

}  // namespace vurn
