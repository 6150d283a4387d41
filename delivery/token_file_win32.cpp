#include <windows.h>
#include <aclapi.h>

#include "token_file.h"
#include "wide_text_win32.h"

namespace vurn {

namespace {

// The groups every account, or anyone at all, belongs to: an entry letting
// one of them read the file lets others than its owner read it. Entries for
// named accounts or other groups cannot be judged here and are left alone.
struct BroadGroup {
    WELL_KNOWN_SID_TYPE sid;
    const char* name;
};
constexpr BroadGroup kBroadGroups[] = {
    {WinWorldSid, "Everyone"},
    {WinAuthenticatedUserSid, "Authenticated Users"},
    {WinBuiltinUsersSid, "Users"},
    {WinBuiltinGuestsSid, "Guests"},
    {WinAnonymousSid, "ANONYMOUS LOGON"},
};

constexpr DWORD kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;

const char* broadGroupOf(PSID sid) {
    for (const BroadGroup& group : kBroadGroups) {
        BYTE buffer[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof buffer;
        if (::CreateWellKnownSid(group.sid, nullptr, buffer, &size) && ::EqualSid(sid, buffer)) return group.name;
    }
    return nullptr;
}

}  // namespace

std::string tokenFileExposure(const std::string& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(wideText(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return "its access list cannot be read, so who may read it is unknown";
    std::string exposure;
    if (dacl == nullptr) exposure = "it has no access list, so everyone may read it";
    for (DWORD i = 0; dacl != nullptr && exposure.empty() && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) continue;
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kReadRights) == 0) continue;
        if (const char* group = broadGroupOf(reinterpret_cast<PSID>(&allowed->SidStart)))
            exposure = std::string("its access list lets the group \"") + group +
                       "\" read it; a token others can read is theirs too. Remove that entry in the file's "
                       "Properties > Security, leaving only your own account";
    }
    ::LocalFree(descriptor);
    return exposure;
}

}  // namespace vurn
