/*
 * Lists a "trusted-keys" folder under each settings folder, the site's before the user's, without
 * checking that they exist; an empty user setting adds none.
 */
#include "trust_folders.h"

#include <filesystem>

#include "settings_folders.h"

namespace vurn {

std::vector<TrustFolder> systemTrustFolders() {
    const SettingsFolders settings = settingsFolders();
    std::vector<TrustFolder> folders;
    for (const std::string& site : settings.site)
        folders.emplace_back((std::filesystem::path(site) / "trusted-keys").string(), TrustFolderKind::Site);
    if (!settings.user.empty())
        folders.emplace_back((std::filesystem::path(settings.user) / "trusted-keys").string(), TrustFolderKind::Own);
    return folders;
}

}  // namespace vurn
