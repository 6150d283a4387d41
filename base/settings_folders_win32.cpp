#include <windows.h>

#include <string>

#include "settings_folders.h"

namespace vurn {

SettingsFolders settingsFolders() {
    // Beside the program's own file: installing the program and its settings
    // is one administrator's step, and no per-user folder can widen the trust.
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
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    return {{folder}, {}};
}

}  // namespace vurn
