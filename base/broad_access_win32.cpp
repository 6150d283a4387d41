/*
 * Walks the access list in order and matches each allow entry that grants one of the asked rights
 * against a fixed table of well-known groups; the first match ends the search.
 */
#include "broad_access_win32.h"

namespace vurn {
namespace {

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

const char* broadGroupOf(PSID sid) {
    for (const BroadGroup& group : kBroadGroups) {
        BYTE buffer[SECURITY_MAX_SID_SIZE];
        // CreateWellKnownSid overwrites size with the length it used, so it starts afresh for each
        // group.
        DWORD size = sizeof buffer;
        if (::CreateWellKnownSid(group.sid, nullptr, buffer, &size) && ::EqualSid(sid, buffer)) return group.name;
    }
    return nullptr;
}

}  // namespace

const char* broadGroupAllowed(const ACL* dacl, DWORD rights) {
    if (dacl == nullptr) return "Everyone";
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(const_cast<ACL*>(dacl), i, &entry)) continue;
        const auto* header = static_cast<ACE_HEADER*>(entry);
        // Entries that only pass on to what is made inside do not apply here.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // One shared bit is enough: rights 0x6 against mask 0x2 leave 0x2, so the entry counts.
        if ((allowed->Mask & rights) == 0) continue;
        // The SID lies inside the entry itself, beginning at SidStart.
        if (const char* group = broadGroupOf(reinterpret_cast<PSID>(&allowed->SidStart))) return group;
    }
    return nullptr;
}

}  // namespace vurn
