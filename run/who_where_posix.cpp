#include <pwd.h>
#include <unistd.h>

#include <climits>

#include "who_where.h"

namespace vurn {

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

std::string loginName() {
    // The account the program runs as, not the terminal's: a station started
    // by a service has no terminal at all.
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_name ? entry->pw_name : "";
}

}  // namespace vurn
