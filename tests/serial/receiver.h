/*
 * Gathers the bytes a TComm64 reports into one string under a mutex, so that a test thread can
 * block until enough have come, and notes whether a report arrived off the GUI thread.
 */
#pragma once
// Collects what OnRxCharSignal read, the way the engine's handler does.
#include "async64.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace vurn::test {

class Receiver {
public:
    Receiver(TComm64& comm, GuiThread& gui) {
        // The handler captures this object, comm and gui by address, so all three must live until
        // the last signal has been delivered.
        comm.setOnRxCharSignal([this, &comm, &gui](CommPort&, std::int32_t count) {
            std::string chunk(static_cast<std::size_t>(std::max(count, 0)), '\0');
            const std::int32_t n = count > 0 ? comm.Read(chunk.data(), count) : 0;
            // Taken only after Read, so a slow read does not hold up a test thread in waitFor or
            // events.
            std::lock_guard lock(mutex_);
            if (!gui.isGuiThread()) offGuiThread_ = true;
            ++events_;
            if (n > 0) data_.append(chunk.data(), static_cast<std::size_t>(n));
            changed_.notify_all();
        });
    }

    // Waits (generously: the machine may be loaded) until `size` bytes came.
    std::string waitFor(std::size_t size, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        // On a time-out the result is ignored and whatever came is returned, so the caller's
        // comparison shows the partial data.
        changed_.wait_for(lock, limit, [&] { return data_.size() >= size; });
        return data_;
    }
    int events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool offGuiThread() {
        std::lock_guard lock(mutex_);
        return offGuiThread_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string data_;
    int events_ = 0;
    bool offGuiThread_ = false;
};

}  // namespace vurn::test
