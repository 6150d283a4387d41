#pragma once
// A raised-until-taken flag that one thread waits on and others raise. The
// worker waits on it between polls so that received bytes end its wait at once
// instead of after the poll interval. A raise is never lost: one that comes
// while nobody waits is kept for the next wait.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vurn {

class WakeSignal {
public:
    // Any thread.
    void raise();
    // Clears the signal; true when it was raised.
    bool take();
    // Waits until the signal is raised or `timeout` has passed, then clears
    // it; true when it was raised.
    bool waitFor(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

}  // namespace vurn
