/*
 * Opens output files and the folder they go into through POSIX descriptors. OutputFile::open and
 * OutputFolder::openFile both close the target's earlier file, open the new one with the flags and
 * mode chosen here, and pass the descriptor to adopt, which either stores it or closes it and
 * explains why. Stream text reaches the descriptor through write, so sync and close flush the
 * stream while the handle is still set.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "output_file.h"

namespace vurn {
namespace {

// The value open returns on failure, so it never equals a valid descriptor.
constexpr std::intptr_t kNoHandle = -1;

std::string systemReason(int error) { return std::strerror(error); }

// Why the file open as `fd` must not be written, or "".
std::string outputFault(int fd, const std::vector<std::string>& notThese) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return systemReason(errno);
    // Anything but a plain file (a port, a fifo, a device) would take the
    // text somewhere other than a file.
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    // The effective user is compared because a file created here normally belongs to that user.
    if (st.st_uid != ::geteuid()) return "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    for (const std::string& other : notThese) {
        struct stat o {};
        // Device and inode together identify a file under whatever name, so a hard link to a
        // listed file is caught too. A listed path that stat cannot reach is skipped.
        if (!other.empty() && ::stat(other.c_str(), &o) == 0 && o.st_dev == st.st_dev && o.st_ino == st.st_ino)
            return "it is " + other + ", which must not be overwritten";
    }
    return "";
}

int openFlags(OutputMode mode) {
    // Never O_TRUNC here: the file is emptied only after it passed the
    // checks. O_NONBLOCK keeps a planted fifo from hanging the open.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (mode == OutputMode::Append) flags |= O_APPEND;
    if (mode == OutputMode::New) flags |= O_EXCL;
    return flags;
}

std::string openFailure(const std::string& shown, int error) {
    if (error == ELOOP) return "cannot open " + shown + ": it is a symbolic link, which is never written through";
    if (error == EEXIST) return "cannot create " + shown + ": it exists already";
    // What a non-blocking open of a fifo without a reader says.
    if (error == ENXIO) return "cannot write " + shown + ": it is not a regular file";
    return "cannot open " + shown + ": " + systemReason(error);
}

// The shared mode is 0666 before the umask: with umask 022 a new file gets 0644. The mode counts
// only when the open creates the file.
mode_t createMode(OutputAccess access) {
    return access == OutputAccess::OwnerOnly ? S_IRUSR | S_IWUSR
                                             : S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
}

// Finishes an open: checks the handle, then restricts and empties it. The
// descriptor is closed on failure.
bool adopt(int fd, const std::string& shown, OutputMode mode, const OutputRules& rules, std::intptr_t& handle,
           std::string& error) {
    // Comes before any other system call, since errno must still be the one the open left.
    if (fd < 0) {
        error = openFailure(shown, errno);
        return false;
    }
    std::string fault = outputFault(fd, rules.notThese);
    // A file that existed already kept its old mode through the open, so it is narrowed here,
    // before any text is written.
    if (fault.empty() && rules.access == OutputAccess::OwnerOnly && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        fault = systemReason(errno);
    if (fault.empty() && mode == OutputMode::Replace && ::ftruncate(fd, 0) != 0) fault = systemReason(errno);
    // Clears only O_NONBLOCK and writes the other status flags back, so O_APPEND survives.
    if (fault.empty() && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) fault = systemReason(errno);
    // The reason is already held as text, so the close may change errno without harm.
    if (!fault.empty()) {
        ::close(fd);
        error = "cannot write " + shown + ": " + fault;
        return false;
    }
    handle = fd;
    return true;
}

std::string shownName(const std::string& path, const std::string& what) {
    return what.empty() ? path : what + " " + path;
}

}  // namespace

bool OutputFile::open(const std::string& path, OutputMode mode, std::string& error, const OutputRules& rules) {
    std::string ignored;
    // The old file is closed even if the new open then fails; the object is then left not open.
    close(ignored);
    const std::string shown = shownName(path, rules.what);
    if (!adopt(::open(path.c_str(), openFlags(mode), createMode(rules.access)), shown, mode, rules, handle_, error))
        return false;
    path_ = path;
    shownName_ = shown;
    return true;
}

bool OutputFile::write(const std::string& bytes, std::string& error) {
    if (!isOpen()) {
        error = "cannot write " + shownName_ + ": it is not open";
        return false;
    }
    // One call may take only part: of 10 bytes with 4 written, the next round offers the 6 from
    // offset 4. An interrupted call is repeated from the same place.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            error = "cannot write " + shownName_ + ": " + systemReason(errno);
            return false;
        }
    }
    return true;
}

bool OutputFile::sync(std::string& error) {
    // Buffered text has to reach the descriptor first, or fsync would not cover it.
    if (stream_ && !stream_->flush()) {
        error = "cannot write " + shownName_;
        return false;
    }
    if (isOpen() && ::fsync(static_cast<int>(handle_)) == 0) return true;
    error = "cannot write " + shownName_ + (isOpen() ? ": " + systemReason(errno) : ": it is not open");
    return false;
}

bool OutputFile::close(std::string& error) {
    if (!isOpen()) return true;
    // Must precede clearing handle_, because the flush goes through write, which refuses a file
    // that is not open.
    const bool flushed = dropStream();
    const int fd = static_cast<int>(handle_);
    // Cleared before the close call, so even after a failure the descriptor is never closed a
    // second time.
    handle_ = kNoHandle;
    if (::close(fd) == 0 && flushed) return true;
    error = "cannot write " + shownName_ + (flushed ? ": " + systemReason(errno) : std::string());
    return false;
}

OutputFolder::OutputFolder() : handle_(kNoHandle) {}

OutputFolder::~OutputFolder() {
    if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
}

bool OutputFolder::open(const std::string& path, std::string& error) {
    std::error_code ec;
    // A failure here does not end the call; the open below decides, and ec only supplies the
    // reason in its message.
    std::filesystem::create_directories(path, ec);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    std::string fault;
    struct stat link {};
    // O_DIRECTORY answers a link to a folder with ENOTDIR.
    if (fd < 0 && (errno == ELOOP || (errno == ENOTDIR && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))))
        fault = "it is a symbolic link, which is not followed";
    else if (fd < 0 && errno == ENOTDIR)
        fault = "it is not a directory";
    else if (fd < 0)
        fault = "it is not a directory and cannot be made one: " + (ec ? ec.message() : systemReason(errno));
    else if (::fstat(fd, &st) != 0)
        fault = systemReason(errno);
    else if (st.st_uid != ::geteuid() && st.st_uid != 0)
        fault = "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        // Whoever else can write there can plant or remove the logs.
        fault = "other users can write to it; use a folder only you can write to (chmod go-w)";
    if (!fault.empty()) {
        if (fd >= 0) ::close(fd);
        error = "--log-dir " + path + ": " + fault;
        return false;
    }
    // The earlier folder is let go only once the new one has passed, so a failed open leaves it in
    // use.
    if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
    handle_ = fd;
    path_ = path;
    return true;
}

bool OutputFolder::openFile(const std::string& name, OutputMode mode, OutputFile& file, std::string& error,
                            const OutputRules& rules) {
    const std::string path = (std::filesystem::path(path_) / name).string();
    const std::string shown = shownName(path, rules.what);
    // A slash or ".." could lead openat out of the folder, and an absolute name would ignore the
    // folder's descriptor altogether.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        error = "cannot open " + shown + ": not a file name";
        return false;
    }
    std::string ignored;
    file.close(ignored);
    // The name is looked up in the folder held open, not through path, which serves only for
    // messages and path().
    const int fd = ::openat(static_cast<int>(handle_), name.c_str(), openFlags(mode), createMode(rules.access));
    if (!adopt(fd, shown, mode, rules, file.handle_, error)) return false;
    file.path_ = path;
    file.shownName_ = shown;
    return true;
}

}  // namespace vurn
