#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "signing.h"

namespace vurn {

bool writeOwnerOnlyFile(const std::string& path, const std::string& bytes, std::string& error) {
    // Created with its final mode, never through an existing file or link,
    // so no other user can open it between creation and the first write.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        error = errno == EEXIST ? "it exists already; a key is never overwritten" : std::strerror(errno);
        return false;
    }
    // The umask can only take bits away; a mode wider than asked for is
    // still corrected.
    int failure = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
    for (std::size_t done = 0; failure == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR) failure = errno;
    }
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    const bool ok = failure == 0;
    if (!ok) {
        error = std::strerror(failure);
        ::unlink(path.c_str());
    }
    return ok;
}

}  // namespace vurn
