#include <cstdlib>

#include "settings_folders.h"

namespace vurn {

namespace {

// The desktop's base directory `variable`, else `fallback` under the home
// folder; only an absolute path counts, since a relative one would depend on
// where the program was started.
std::string baseFolder(const char* variable, const char* fallback) {
    const char* set = std::getenv(variable);
    const char* home = std::getenv("HOME");
    if (set && set[0] == '/') return std::string(set) + "/flashvurn480";
    if (home && home[0] == '/') return std::string(home) + "/" + fallback + "/flashvurn480";
    return {};
}

}  // namespace

SettingsFolders settingsFolders() {
    SettingsFolders folders{{"/etc/flashvurn480"}, {}, {}};
    folders.user = baseFolder("XDG_CONFIG_HOME", ".config");
    // A state, not a setting: kept across runs, but nothing to copy to
    // another computer.
    folders.userData = baseFolder("XDG_STATE_HOME", ".local/state");
    return folders;
}

}  // namespace vurn
