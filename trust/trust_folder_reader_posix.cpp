/*
 * Reads one trusted-keys folder, judging the folder and its key files by their open descriptors
 * rather than by path. readTrustFolder opens the folder, checks its owner and mode, looks for the
 * two marker entries, lists the key files and has readKey open each relative to the folder's
 * descriptor. Since a file is checked and read through the same descriptor, swapping its name in
 * between changes nothing. A fault in the folder refuses it whole, while a fault in one key file
 * is noted on that entry and the rest are still read.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "trust_folder_reader.h"

namespace vurn {
namespace {

// Accepts a negative descriptor, so readKey can wrap the result of openat before testing it.
// Copying is barred because a second close could hit a number the system has since given to
// another file.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Why a folder or key file with this status may not be trusted, or "".
// Whoever can write it decides what is trusted.
std::string ownershipFault(const struct stat& st, TrustFolderKind kind) {
    // Root may own either kind. A folder of uid 1000 passes as Own when that user runs the
    // program, but as Site it is refused.
    const bool ownerAllowed = st.st_uid == 0 || (kind == TrustFolderKind::Own && st.st_uid == ::geteuid());
    if (!ownerAllowed)
        return "it belongs to uid " + std::to_string(st.st_uid) + ", not to " +
               (kind == TrustFolderKind::Site ? std::string("root") : "root or this user");
    // Mode 0755 passes, 0775 is refused for its group, and 0777 is reported as writable by every
    // user because that is tested first.
    if (st.st_mode & S_IWOTH) return "every user can write to it";
    if (st.st_mode & S_IWGRP) return "its group can write to it";
    return "";
}

// Present unless the folder surely has no entry of this name.
bool markerPresent(int folder, const char* name) {
    struct stat st {};
    // The entry itself is examined, so even a link that leads nowhere counts as present.
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

TrustFolderContents::KeyFile readKey(int folder, const std::string& name, TrustFolderKind kind,
                                     std::uintmax_t maxKeyBytes) {
    TrustFolderContents::KeyFile key{name, {}, {}};
    // The type is known only after opening, so the open itself must not hang: without O_NONBLOCK a
    // FIFO with no writer would block here. It is then refused as not a regular file.
    const Descriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    // The order matters: errno is read right after the failed call, `st` only once fstat has
    // filled it, and the size only for a regular file.
    if (fd.get() < 0)
        key.refusal = errno == ELOOP ? "it is a symbolic link; a trusted key must be a file in the folder itself"
                                     : std::strerror(errno);
    else if (::fstat(fd.get(), &st) != 0)
        key.refusal = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        key.refusal = "not a file";
    else if (std::string fault = ownershipFault(st, kind); !fault.empty())
        key.refusal = "not trusted: " + fault;
    else if (static_cast<std::uintmax_t>(st.st_size) > maxKeyBytes)
        key.refusal = "too large for a public key";
    if (!key.refusal.empty()) return key;
    key.pem.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // A read may deliver less than asked or be interrupted by a signal, so it goes on until the
    // size from fstat is reached. A file that grew meanwhile is read only that far, which keeps to
    // maxKeyBytes; one that shrank ends the loop early and is trimmed below.
    while (done < key.pem.size()) {
        const ssize_t n = ::read(fd.get(), key.pem.data() + done, key.pem.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n == 0) break;
        else if (errno != EINTR) {
            key.refusal = std::string("cannot be read: ") + std::strerror(errno);
            return key;
        }
    }
    key.pem.resize(done);
    return key;
}

}  // namespace

TrustFolderContents readTrustFolder(const TrustFolder& folder, std::uintmax_t maxKeyBytes) {
    TrustFolderContents contents;
    const auto refuse = [](const std::string& why) { return TrustFolderContents::refused(why); };
    const int opened = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) {
        // `contents` still has its initial state, Missing, so an absent folder is no refusal.
        if (errno == ENOENT) return contents;
        struct stat link {};
        // O_DIRECTORY answers a link to a folder with ENOTDIR.
        if (errno == ELOOP || (errno == ENOTDIR && ::lstat(folder.path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)))
            return refuse("it is a symbolic link; a trusted-keys folder must be a real folder");
        return refuse(std::string("the folder cannot be read (") + std::strerror(errno) + ")");
    }
    const Descriptor fd(opened);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return refuse(std::string("the folder cannot be read (") + std::strerror(errno) + ")");
    if (std::string fault = ownershipFault(st, folder.kind); !fault.empty()) return refuse("not trusted: " + fault);
    contents.requireSigned = markerPresent(fd.get(), kRequireSignedFile);
    contents.siteKeysOnly = markerPresent(fd.get(), kSiteKeysOnlyFile);
    // The listing gets a descriptor of its own; the folder's stays for the
    // files, so they are read from this very folder.
    DIR* listing = ::fdopendir(::dup(fd.get()));
    if (!listing) return refuse(std::string("the folder cannot be read (") + std::strerror(errno) + ")");
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call because the work in the loop may set it.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (isKeyFileName(entry->d_name)) names.push_back(entry->d_name);
        errno = 0;
    }
    // Saved before closedir, which may overwrite errno.
    const int listingError = errno;
    ::closedir(listing);
    if (listingError != 0)
        return refuse(std::string("the folder cannot be read (") + std::strerror(listingError) + ")");
    // readdir gives names in no fixed order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) contents.keyFiles.push_back(readKey(fd.get(), name, folder.kind, maxKeyBytes));
    contents.state = TrustFolderContents::State::Read;
    return contents;
}

}  // namespace vurn
