/*
 * Writes the bytes to a sibling file ending in .new, flushes and closes it, then moves it over the
 * target, so the old content stays in place until the move. The first error code is carried along,
 * and the write, flush and move each run only while it is still zero.
 */
#include <windows.h>

#include "replace_file.h"
#include "wide_text_win32.h"
#include "win32_error_text.h"

namespace vurn {

bool replaceFile(const std::string& path, const std::string& bytes, std::string& error) {
    const std::wstring target = wideText(path);
    const std::wstring temporary = target + L".new";
    // FILE_FLAG_OPEN_REPARSE_POINT: a link left at the temporary name is
    // replaced itself, never followed.
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD failure = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    DWORD written = 0;
    if (failure == 0 && !::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        failure = ::GetLastError();
    if (failure == 0 && !::FlushFileBuffers(file)) failure = ::GetLastError();
    // Closed before the move: share mode 0 keeps the file from being renamed while this handle is
    // open.
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (failure == 0 &&
        !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failure = ::GetLastError();
    if (failure != 0) {
        error = "cannot write " + path + ": " + win32ErrorText(failure);
        ::DeleteFileW(temporary.c_str());
    }
    return failure == 0;
}

}  // namespace vurn
