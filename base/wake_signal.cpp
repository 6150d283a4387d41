/*
 * Keeps the signal in one atomic word that raising sets to 1 and taking swaps back to 0, so
 * several raises before a take count as one.
 */
#include "wake_signal.h"

namespace vurn {

void WakeSignal::raise() {
    // Only the change from 0 to 1 needs a wake, which spares repeated raises its cost.
    if (raised_.exchange(1) == 0) wakeSleepers();
}

bool WakeSignal::take() { return raised_.exchange(0) != 0; }

bool WakeSignal::waitFor(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // A fixed deadline keeps early returns from the sleep from lengthening the wait.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (take()) return true;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        sleepWhileClear(left);
    }
}

}  // namespace vurn
