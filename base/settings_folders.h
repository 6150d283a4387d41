#pragma once
// Where this system keeps a site's settings (the trusted keys, records.conf):
// the administrator's folders, then the user's own. Every program reads its
// settings from these and nowhere else, so all front ends agree.
#include <string>
#include <vector>

namespace vurn {

struct SettingsFolders {
    // Set up by whoever installs the tool for the site; missing ones included.
    std::vector<std::string> site;
    // The user's own, read after the site's; empty where the system has none.
    std::string user;
    // Where the user's own files live that are data, not settings (the
    // station's outbox of records); empty where the system names none.
    std::string userData;
};

SettingsFolders settingsFolders();

}  // namespace vurn
