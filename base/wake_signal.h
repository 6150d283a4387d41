#pragma once
// A raised-until-taken flag that one thread waits on and others raise. The
// worker waits on it between polls so that received bytes end its wait at once
// instead of after the poll interval. A raise is never lost: one that comes
// while nobody waits is kept for the next wait.
#include <atomic>
#include <chrono>
#include <cstdint>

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
    // The worker waits here hundreds of times a second, so the sleeping is
    // left to the platform's cheapest way of waiting on a word
    // (wake_signal_futex.cpp, or wake_signal_parked.cpp where there is none).
    // Sleeps while the flag is clear, at most `timeout`; may return early.
    void sleepWhileClear(std::chrono::nanoseconds timeout);
    void wakeSleepers();

    std::atomic<std::uint32_t> raised_{0};
};

}  // namespace vurn
