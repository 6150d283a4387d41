/*
 * Puts ticks and waits on steady_clock, and supplies the fallback waits that other Clock classes
 * inherit. The fallback waitUntil turns a tick into remaining milliseconds and passes them to
 * waitMs, which sleeps through sleepMs unless a raise is pending. The system clock hands both
 * waits to the WakeSignal instead.
 */
#include "clock.h"

#include <chrono>
#include <thread>

#include "wake_signal.h"

namespace vurn {
namespace {

class SystemClock : public Clock {
public:
    std::uint32_t tickNow() override {
        using namespace std::chrono;
        const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        return static_cast<std::uint32_t>(ms);
    }
    void sleepMs(std::uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void waitMs(std::uint32_t ms, WakeSignal& wake) override { wake.waitFor(std::chrono::milliseconds(ms)); }
    void waitUntil(std::uint32_t tick, WakeSignal& wake) override {
        using namespace std::chrono;
        const auto now = steady_clock::now().time_since_epoch();
        const auto whole = duration_cast<milliseconds>(now);
        // Reading the unsigned difference as signed survives the wrap: tick 5 seen from 4294967290
        // leaves 11, while a tick just past comes out negative and waits for nothing.
        const auto left = static_cast<std::int32_t>(tick - static_cast<std::uint32_t>(whole.count()));
        // Subtracting the unrounded now removes the part of the millisecond already gone: at 100.7
        // ms with tick 103, left is 3 but the wait is 2.3 ms.
        wake.waitFor(left > 0 ? whole + milliseconds(left) - now : nanoseconds::zero());
    }
};

}  // namespace

void Clock::waitMs(std::uint32_t ms, WakeSignal& wake) {
    if (!wake.take()) sleepMs(ms);
}

void Clock::waitUntil(std::uint32_t tick, WakeSignal& wake) {
    const auto left = static_cast<std::int32_t>(tick - tickNow());
    waitMs(left > 0 ? static_cast<std::uint32_t>(left) : 0, wake);
}

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

std::uint32_t tickNow() { return systemClock().tickNow(); }

}  // namespace vurn
