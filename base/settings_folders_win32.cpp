#include <windows.h>
#include <shlobj.h>

#include <string>

#include "settings_folders.h"

namespace vurn {

namespace {

// A known folder (C:\ProgramData, the user's local application data), in the
// same ANSI code page as the program's own path below; empty when the
// system does not name one.
std::string knownFolder(REFKNOWNFOLDERID which) {
    PWSTR wide = nullptr;
    std::string folder;
    // The known folder, not %ProgramData%: a user's environment must not
    // move where the administrator's trusted keys are looked for.
    if (SUCCEEDED(SHGetKnownFolderPath(which, KF_FLAG_DEFAULT, nullptr, &wide))) {
        const int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (size > 1) {
            folder.resize(static_cast<std::size_t>(size));
            WideCharToMultiByte(CP_ACP, 0, wide, -1, folder.data(), size, nullptr, nullptr);
            folder.resize(static_cast<std::size_t>(size - 1));
        }
    }
    CoTaskMemFree(wide);
    return folder;
}

std::string programFolder() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

SettingsFolders settingsFolders() {
    // The installer's place, which outlives every upgrade, then the folder
    // beside the program, where an unpacked copy keeps its settings. Both
    // are an administrator's to write, and no per-user folder can widen the
    // trust.
    SettingsFolders folders;
    if (std::string data = knownFolder(FOLDERID_ProgramData); !data.empty())
        folders.site.push_back(data + "\\FlashVurn480");
    if (std::string own = programFolder(); !own.empty()) folders.site.push_back(own);
    // The user's own, not roaming: an outbox belongs to this computer.
    if (std::string local = knownFolder(FOLDERID_LocalAppData); !local.empty())
        folders.userData = local + "\\FlashVurn480";
    return folders;
}

}  // namespace vurn
