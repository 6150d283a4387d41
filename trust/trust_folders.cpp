#include "trust_folders.h"

#include <filesystem>

#include "settings_folders.h"

namespace vurn {

std::vector<std::string> systemTrustFolders() {
    const SettingsFolders settings = settingsFolders();
    std::vector<std::string> folders;
    for (const std::string& site : settings.site)
        folders.push_back((std::filesystem::path(site) / "trusted-keys").string());
    if (!settings.user.empty())
        folders.push_back((std::filesystem::path(settings.user) / "trusted-keys").string());
    return folders;
}

}  // namespace vurn
