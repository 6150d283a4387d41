// Windows: a link (any reparse point) is opened as itself and refused, the
// handle must be a file on a disk, and it must not be one of the files it
// must not be. The owner is not compared: on Windows the folder's ACL decides
// who may plant a file, and a file another user planted is refused only when
// it is a link.
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "output_file.h"
#include "win32_error_text.h"

namespace vurn {
namespace {

constexpr std::intptr_t kNoHandle = -1;

HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const std::string& otherPath) {
    HANDLE h = CreateFileA(otherPath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION b{};
    const bool same = GetFileInformationByHandle(h, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(h);
    return same;
}

// Why the file open as `h` must not be written, or "".
std::string outputFault(HANDLE h, const std::vector<std::string>& notThese) {
    if (GetFileType(h) != FILE_TYPE_DISK) return "it is not a file";
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return win32ErrorText(GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return "it is a link (a reparse point), which is never written through";
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
    for (const std::string& other : notThese)
        if (!other.empty() && sameIdentity(info, other)) return "it is " + other + ", which must not be overwritten";
    return "";
}

DWORD disposition(OutputMode mode) { return mode == OutputMode::New ? CREATE_NEW : OPEN_ALWAYS; }

}  // namespace

bool OutputFile::open(const std::string& path, OutputMode mode, std::string& error, const OutputRules& rules) {
    std::string ignored;
    close(ignored);
    const std::string shown = rules.what.empty() ? path : rules.what + " " + path;
    // OPEN_ALWAYS, never CREATE_ALWAYS: the file is emptied only after the
    // checks. Owner-only files get the folder's inherited ACL; vurnpack does
    // not make keys on Windows.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, disposition(mode),
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = (code == ERROR_FILE_EXISTS ? "cannot create " + shown + ": it exists already"
                                           : "cannot open " + shown + ": " + win32ErrorText(code));
        return false;
    }
    std::string fault = outputFault(h, rules.notThese);
    LARGE_INTEGER zero{};
    if (fault.empty() && mode == OutputMode::Replace && !SetEndOfFile(h)) fault = win32ErrorText(GetLastError());
    if (fault.empty() && mode == OutputMode::Append && !SetFilePointerEx(h, zero, nullptr, FILE_END))
        fault = win32ErrorText(GetLastError());
    if (!fault.empty()) {
        CloseHandle(h);
        error = "cannot write " + shown + ": " + fault;
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    path_ = path;
    shownName_ = shown;
    return true;
}

bool OutputFile::write(const std::string& bytes, std::string& error) {
    if (!isOpen()) {
        error = "cannot write " + shownName_ + ": it is not open";
        return false;
    }
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD written = 0;
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (!WriteFile(asHandle(handle_), bytes.data() + done, part, &written, nullptr)) {
            error = "cannot write " + shownName_ + ": " + win32ErrorText(GetLastError());
            return false;
        }
        done += written;
    }
    return true;
}

bool OutputFile::sync(std::string& error) {
    if (stream_ && !stream_->flush()) {
        error = "cannot write " + shownName_;
        return false;
    }
    if (isOpen() && FlushFileBuffers(asHandle(handle_))) return true;
    error = "cannot write " + shownName_ + (isOpen() ? ": " + win32ErrorText(GetLastError()) : ": it is not open");
    return false;
}

bool OutputFile::close(std::string& error) {
    if (!isOpen()) return true;
    const bool flushed = dropStream();
    HANDLE h = asHandle(handle_);
    handle_ = kNoHandle;
    if (CloseHandle(h) && flushed) return true;
    error = "cannot write " + shownName_ + (flushed ? ": " + win32ErrorText(GetLastError()) : std::string());
    return false;
}

OutputFolder::OutputFolder() : handle_(kNoHandle) {}

OutputFolder::~OutputFolder() {
    if (handle_ != kNoHandle) CloseHandle(asHandle(handle_));
}

bool OutputFolder::open(const std::string& path, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Held open without delete sharing, so the folder cannot be renamed or
    // replaced while its files are written by name.
    HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    std::string fault;
    if (h == INVALID_HANDLE_VALUE)
        fault = win32ErrorText(GetLastError());
    else if (!GetFileInformationByHandle(h, &info))
        fault = win32ErrorText(GetLastError());
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        fault = "it is a link (a reparse point), which is not followed";
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        fault = "it is not a folder";
    if (!fault.empty()) {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        error = "--log-dir " + path + ": " + fault;
        return false;
    }
    if (handle_ != kNoHandle) CloseHandle(asHandle(handle_));
    handle_ = reinterpret_cast<std::intptr_t>(h);
    path_ = path;
    return true;
}

bool OutputFolder::openFile(const std::string& name, OutputMode mode, OutputFile& file, std::string& error,
                            const OutputRules& rules) {
    const std::string path = (std::filesystem::path(path_) / name).string();
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..") {
        error = "cannot open " + path + ": not a file name";
        return false;
    }
    return file.open(path, mode, error, rules);
}

}  // namespace vurn
