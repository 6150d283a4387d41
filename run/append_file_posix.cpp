#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "append_file.h"

namespace vurn {

AppendFile::~AppendFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool AppendFile::open(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    handle_ = fd;
    return true;
}

bool AppendFile::isOpen() const { return handle_ >= 0; }

bool AppendFile::append(const std::string& bytes, std::string& error) {
    const int fd = static_cast<int>(handle_);
    ssize_t written;
    do written = ::write(fd, bytes.data(), bytes.size());
    while (written < 0 && errno == EINTR);
    // A short write would leave the rest to a second write that another
    // writer's line could come between: told as a failure.
    if (written < 0 || static_cast<std::size_t>(written) != bytes.size()) {
        error = written < 0 ? std::strerror(errno) : "only part of the line was written (the disk is full?)";
        return false;
    }
    if (::fsync(fd) != 0 && errno != EINVAL) {
        error = std::string("not flushed to the disk: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace vurn
