/*
 * Asks Windows for both names; a failed call gives an empty string.
 */
#include <windows.h>

#include "who_where.h"

namespace vurn {

std::string hostName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) ? std::string(name, size) : "";
}

std::string loginName() {
    char name[257] = {};
    DWORD size = sizeof name;
    // Unlike GetComputerNameA's, this size counts the terminating null.
    return GetUserNameA(name, &size) && size > 0 ? std::string(name, size - 1) : "";
}

}  // namespace vurn
