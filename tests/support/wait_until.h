#pragma once
// Polls until `done` holds; false when `limit` passed first. For what another
// thread brings about in its own time.
#include <chrono>
#include <functional>
#include <thread>

namespace vurn::test {

inline bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace vurn::test
