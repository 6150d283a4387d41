#include <windows.h>

#include <string>

#include "trust_folders.h"

namespace vurn {

std::vector<std::string> systemTrustFolders() {
    // Beside the program's own file: installing the program and its keys is
    // one administrator's step, and no per-user folder can widen the trust.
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
    return {(slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "trusted-keys"};
}

}  // namespace vurn
