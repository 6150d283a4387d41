#pragma once
// For the few catch-alls that must keep a thread going: what was caught is
// written to standard error, so a failure that cannot reach a window still
// leaves a trace.
#include <cstdio>
#include <exception>
#include <string>

namespace vurn {

// The text of the exception being handled; call only inside a catch block.
inline std::string currentFailureText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "a failure of unknown kind";
    }
}

// "flashvurn480: <where>: <text of the exception being handled>"
inline void reportCaughtFailure(const char* where) {
    const std::string line = std::string("flashvurn480: ") + where + ": " + currentFailureText() + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace vurn
