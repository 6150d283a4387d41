#pragma once
// Every file this tool writes (logs, results, records, keys, packages and
// their temporary files) is opened here and nowhere else. In a folder that
// others can write to (a shared /tmp, a network share) another user may have
// planted a link or a file of their own under the name asked for, or may swap
// one in between a check and the open; so the file is opened without
// following a link and then checked on the open handle, never by name: a
// regular file, this user's own, and none of the files it must not be (the
// serial port, the package being programmed).
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vurn {

enum class OutputMode {
    Replace,  // created or emptied (emptied only after the checks passed)
    Append,   // created or kept; every write() lands at the end
    New,      // must not exist yet
};

enum class OutputAccess {
    Shared,     // readable by others as the umask allows
    OwnerOnly,  // readable and writable by its owner alone from the first byte
};

// What a file must not be besides a link or another user's file, and how
// messages name it.
struct OutputRules {
    std::vector<std::string> notThese;  // paths of files it must not be
    std::string what;                   // "the log file"; "" names it by its path alone
    OutputAccess access = OutputAccess::Shared;
};

class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(OutputFile&&) noexcept;
    OutputFile& operator=(OutputFile&&) noexcept;

    // Opens `path` as described above. False with `error` ("cannot open" or
    // "cannot write", the file, and why) when it cannot be opened or fails a
    // check; the file is then left as it was.
    bool open(const std::string& path, OutputMode mode, std::string& error, const OutputRules& rules = {});
    bool isOpen() const;
    const std::string& path() const { return path_; }

    // Writes all of `bytes`; in Append mode with one system call where the
    // size allows, so that a record is never interleaved with another
    // writer's and a crash leaves at most its own line cut short.
    bool write(const std::string& bytes, std::string& error);
    // Waits until what was written is on the disk.
    bool sync(std::string& error);
    bool close(std::string& error);

    // A buffered text stream onto the file, for logs: flushed by std::endl
    // and std::flush, bad once a write failed.
    std::ostream& stream();

private:
    friend class OutputFolder;
    class Buffer;
    // Flushes and drops the text stream; false when its text did not reach
    // the file.
    bool dropStream();
    std::intptr_t handle_;
    std::string path_;
    std::string shownName_;  // the file as messages name it
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

// A folder that files are written into (--log-dir), opened once so that the
// files land in this very folder even when its name is swapped later.
// Refused when users other than its owner can write to it.
class OutputFolder {
public:
    OutputFolder();
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Creates the folder (and its parents) when missing.
    bool open(const std::string& path, std::string& error);
    const std::string& path() const { return path_; }
    // `name` is one file name, no folder part.
    bool openFile(const std::string& name, OutputMode mode, OutputFile& file, std::string& error,
                  const OutputRules& rules = {});

private:
    std::intptr_t handle_;
    std::string path_;
};

// A file that replaces `finalPath` whole or not at all: written under a new
// random name beside it (created exclusively, so nothing planted is
// reused) and renamed over it on commit; dropped when not committed.
class ReplacingFile {
public:
    ~ReplacingFile();
    bool create(const std::string& finalPath, std::string& error, OutputAccess access = OutputAccess::Shared);
    bool write(const std::string& bytes, std::string& error) { return file_.write(bytes, error); }
    // Synced, closed and renamed into place.
    bool commit(std::string& error);

private:
    void discard();
    OutputFile file_;
    std::string finalPath_;
};

}  // namespace vurn
