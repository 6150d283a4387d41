/*
 * Reads the file's access list and describes what lets others read it. Being unable to read the
 * list counts as exposure too, so the token file is refused when in doubt.
 */
#include <windows.h>
#include <aclapi.h>

#include "broad_access_win32.h"
#include "token_file.h"
#include "wide_text_win32.h"

namespace vurn {

std::string tokenFileExposure(const std::string& path) {
    // This will point into the descriptor, so only the descriptor is freed, and not before the
    // last use of the list.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(wideText(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return "its access list cannot be read, so who may read it is unknown";
    // Read rights: the data, or everything.
    constexpr DWORD kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
    std::string exposure;
    // A null list grants everyone full access, unlike an empty list, which grants nobody any.
    if (dacl == nullptr) exposure = "it has no access list, so everyone may read it";
    else if (const char* group = broadGroupAllowed(dacl, kReadRights))
        exposure = std::string("its access list lets the group \"") + group +
                   "\" read it; a token others can read is theirs too. Remove that entry in the file's "
                   "Properties > Security, leaving only your own account";
    ::LocalFree(descriptor);
    return exposure;
}

}  // namespace vurn
