/*
 * Makes and removes the symlink that gives the slave device a fixed path. linkSlave() replaces an
 * old symlink but nothing else, and unlinkSlave() removes the link only while it still points at
 * the given target.
 */
#include "pseudo_terminal.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vurn {
namespace {

bool readLink(const std::string& path, std::string& target) {
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n < 0) return false;
    // readlink() adds no terminating zero, so the length it returns sets the string's end.
    target.assign(buf, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

bool linkSlave(const std::string& link, const std::string& target, std::string& error) {
    struct stat st {};
    // lstat() looks at the link itself, so a dangling one is found and replaced too.
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = link + " exists and is not a symlink; not replacing it";
            return false;
        }
        if (::unlink(link.c_str()) != 0) {
            error = "cannot remove the old " + link + ": " + std::strerror(errno);
            return false;
        }
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + " to " + target + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void unlinkSlave(const std::string& link, const std::string& target) {
    std::string now;
    if (readLink(link, now) && now == target) ::unlink(link.c_str());
}

}  // namespace vurn
