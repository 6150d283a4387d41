#pragma once
// A file that only grows, shared with other programs: each append is one
// write at the file's end (POSIX O_APPEND, Windows FILE_APPEND_DATA), so two
// writers never mix inside a line, then flushed to the disk. One file per
// system behind this header.
#include <string>

namespace vurn {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens `path` for appending, creating it. False with the system's
    // words for why in `error`.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const;
    // Writes `bytes` whole at the end and waits for the disk. False with the
    // system's words in `error`.
    bool append(const std::string& bytes, std::string& error);

private:
    long long handle_ = -1;
};

}  // namespace vurn
