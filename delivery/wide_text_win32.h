#pragma once
// UTF-8 to the UTF-16 the wide Win32 calls take (paths, host names).
#include <string>

#include <windows.h>

namespace vurn {

inline std::wstring wideText(const std::string& text) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

}  // namespace vurn
