// The signal the worker waits on between polls.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "clock.h"
#include "wake_signal.h"

namespace vurn {
namespace {

// Raises are not counted: two before a take leave one to collect. A wait collects it as well, so
// the 1 ms wait after the successful one times out.
TEST(WakeSignal, ARaiseIsKeptUntilTakenOnce) {
    WakeSignal wake;
    EXPECT_FALSE(wake.take());
    wake.raise();
    wake.raise();
    EXPECT_TRUE(wake.take());
    EXPECT_FALSE(wake.take());
    wake.raise();
    EXPECT_TRUE(wake.waitFor(std::chrono::milliseconds(0)));
    EXPECT_FALSE(wake.waitFor(std::chrono::milliseconds(1)));
}

TEST(WakeSignal, ARaiseFromAnotherThreadEndsTheWait) {
    WakeSignal wake;
    std::thread raiser([&wake] {
        // The delay lets the wait normally begin first, but the result does not depend on it,
        // since an earlier raise is kept.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wake.raise();
    });
    // A lost raise would show as the full minute and a false result.
    EXPECT_TRUE(wake.waitFor(std::chrono::minutes(1)));
    raiser.join();
    EXPECT_FALSE(wake.take());
}

TEST(WakeSignal, SystemClockWaitEndsOnARaise) {
    WakeSignal wake;
    std::thread raiser([&wake] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wake.raise();
    });
    const auto start = std::chrono::steady_clock::now();
    systemClock().waitMs(60000, wake);
    raiser.join();
    // The bound lies below the 60-second wait, so only an early wake passes, with ample room for a
    // slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
    EXPECT_FALSE(wake.take());
}

TEST(WakeSignal, VirtualClockSkipsTheWaitOnlyWhenRaised) {
    ManualClock clock(1000);
    WakeSignal wake;
    clock.waitMs(20, wake);
    EXPECT_EQ(clock.tickNow(), 1020u);
    wake.raise();
    clock.waitMs(20, wake);
    // The pending raise is used up in place of the 20 ms, so the clock stays at 1020.
    EXPECT_EQ(clock.tickNow(), 1020u);
    EXPECT_FALSE(wake.take());
}

}  // namespace
}  // namespace vurn
