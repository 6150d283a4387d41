#pragma once
// The millisecond clock. Time limits are measured as the unsigned 32-bit
// difference of two ticks so the wrap of the tick count does no harm. Code that
// keeps time takes a Clock so tests can run it on virtual time.
#include <atomic>
#include <cstdint>

namespace vurn {

class WakeSignal;

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since some fixed start, wrapping at 2^32.
    virtual std::uint32_t tickNow() = 0;
    // Blocks the calling thread (or advances virtual time) by `ms`.
    virtual void sleepMs(std::uint32_t ms) = 0;
    // Like sleepMs, but ends early once `wake` is raised (at once when it
    // already was) and clears it. This default only honours a raise that came
    // before the call; clocks that can be woken do better.
    virtual void waitMs(std::uint32_t ms, WakeSignal& wake);
    // Like waitMs, until the clock shows `tick` (at once when it already
    // does). This default counts whole milliseconds from now; the system
    // clock wakes at the very start of the tick.
    virtual void waitUntil(std::uint32_t tick, WakeSignal& wake);
};

// The monotonic system clock.
Clock& systemClock();

// The system clock's tick.
std::uint32_t tickNow();

// Elapsed milliseconds from `start` to `now`, modulo 2^32.
inline std::uint32_t ticksSince(std::uint32_t start, std::uint32_t now) {
    return static_cast<std::uint32_t>(now - start);
}

// A clock that moves only when told; sleepMs advances it. For tests and the
// fault simulation. Safe to use from several threads.
class ManualClock : public Clock {
public:
    explicit ManualClock(std::uint32_t start = 0) : now_(start) {}
    std::uint32_t tickNow() override { return now_.load(); }
    void sleepMs(std::uint32_t ms) override { advance(ms); }
    void advance(std::uint32_t ms) { now_.fetch_add(ms); }
    void set(std::uint32_t tick) { now_.store(tick); }

private:
    std::atomic<std::uint32_t> now_;
};

}  // namespace vurn
