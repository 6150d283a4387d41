#include <cstdlib>

#include "settings_folders.h"

namespace vurn {

SettingsFolders settingsFolders() {
    SettingsFolders folders{{"/etc/flashvurn480"}, {}};
    // The user's own configuration folder, as the desktop's base directories
    // name it; only an absolute path counts, since a relative one would
    // depend on where the program was started.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config && config[0] == '/')
        folders.user = std::string(config) + "/flashvurn480";
    else if (home && home[0] == '/')
        folders.user = std::string(home) + "/.config/flashvurn480";
    return folders;
}

}  // namespace vurn
