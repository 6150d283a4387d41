/*
 * Appends to a shared file through a Win32 handle, kept in handle_ as a number that is -1 while
 * nothing is open. append() needs an open() that succeeded; the destructor closes the handle.
 */
#include <windows.h>

#include "append_file.h"
#include "win32_error_text.h"

namespace vurn {
namespace {

HANDLE handleOf(long long value) { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value)); }

}  // namespace

AppendFile::~AppendFile() {
    if (handle_ >= 0) CloseHandle(handleOf(handle_));
}

bool AppendFile::open(const std::string& path, std::string& error) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end
    // of the file, whoever else appends meanwhile.
    const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA reports failure by this value, which is -1, and not by null. handle_ stays
    // untouched then.
    if (file == INVALID_HANDLE_VALUE) {
        error = win32ErrorText(GetLastError());
        return false;
    }
    handle_ = static_cast<long long>(reinterpret_cast<INT_PTR>(file));
    return true;
}

bool AppendFile::isOpen() const { return handle_ >= 0; }

bool AppendFile::append(const std::string& bytes, std::string& error) {
    DWORD written = 0;
    if (!WriteFile(handleOf(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        error = win32ErrorText(GetLastError());
        return false;
    }
    // WriteFile can succeed with fewer bytes; those written stay in the file.
    if (written != bytes.size()) {
        error = "only part of the line was written (the disk is full?)";
        return false;
    }
    // The bytes are in the file already when this fails, so a caller that repeats the append
    // writes them twice.
    if (!FlushFileBuffers(handleOf(handle_))) {
        error = "not flushed to the disk: " + win32ErrorText(GetLastError());
        return false;
    }
    return true;
}

}  // namespace vurn
