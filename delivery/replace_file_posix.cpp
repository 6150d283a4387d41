#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "replace_file.h"

namespace vurn {

bool replaceFile(const std::string& path, const std::string& bytes, std::string& error) {
    const std::string temporary = path + ".new";
    // Not through a link someone left at the temporary name; a stale
    // temporary of our own (a crash before the rename) is simply replaced.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    int failure = fd < 0 ? errno : 0;
    for (std::size_t done = 0; failure == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR) failure = errno;
    }
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (fd >= 0 && ::close(fd) != 0 && failure == 0) failure = errno;
    // rename() replaces a link at `path` itself, never what it points to.
    if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        error = "cannot write " + path + ": " + std::strerror(failure);
        ::unlink(temporary.c_str());
    }
    return failure == 0;
}

}  // namespace vurn
