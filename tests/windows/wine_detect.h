#pragma once
// Wine differs from Windows in a few documented ways; a check that meets one
// of them is skipped there, and only there.
#include <windows.h>

namespace vurn::testing {

inline bool runningUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace vurn::testing
