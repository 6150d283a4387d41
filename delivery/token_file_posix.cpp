/*
 * Judges exposure by the permission bits alone: a read bit for group or others is reported
 * together with the octal mode.
 */
#include <sys/stat.h>

#include <cstdio>

#include "token_file.h"

namespace vurn {

std::string tokenFileExposure(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};  // the reader says it cannot read it
    // Mode 0640 has the group's read bit and is reported; 0600 passes.
    if ((info.st_mode & (S_IRGRP | S_IROTH)) == 0) return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("its group or other users may read it (mode ") + mode +
           "); a token others can read is theirs too. Run: chmod 600 " + path;
}

}  // namespace vurn
