#include <cstdlib>

#include "trust_folders.h"

namespace vurn {

std::vector<std::string> systemTrustFolders() {
    std::vector<std::string> folders{"/etc/flashvurn480/trusted-keys"};
    // The user's own configuration folder, as the desktop's base directories
    // name it; only an absolute path counts.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config && config[0] == '/')
        folders.push_back(std::string(config) + "/flashvurn480/trusted-keys");
    else if (home && home[0] == '/')
        folders.push_back(std::string(home) + "/.config/flashvurn480/trusted-keys");
    return folders;
}

}  // namespace vurn
