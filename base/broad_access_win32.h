#pragma once
// Windows: whether an access list lets a group that every account (or anyone
// at all) belongs to have some of the given rights. Entries for named
// accounts or other groups cannot be judged from here and are left alone.
#include <windows.h>

namespace vurn {

// The name of the first such group allowed any of `rights` ("Everyone",
// "Users", ...); nullptr when there is none. A missing list (null) allows
// everything to everyone: "Everyone".
const char* broadGroupAllowed(const ACL* dacl, DWORD rights);

}  // namespace vurn
