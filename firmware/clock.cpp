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
};

}  // namespace

void Clock::waitMs(std::uint32_t ms, WakeSignal& wake) {
    if (!wake.take()) sleepMs(ms);
}

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

std::uint32_t tickNow() { return systemClock().tickNow(); }

}  // namespace vurn
