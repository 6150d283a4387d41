/*
 * Sets a flag under a mutex and reads and clears it in one locked step, so several raises before a
 * read count as one.
 */
#include "wake_signal.h"

namespace vurn {

void WakeSignal::raise() {
    {
        std::lock_guard lock(mutex_);
        raised_ = true;
    }
    changed_.notify_all();
}

bool WakeSignal::take() {
    std::lock_guard lock(mutex_);
    const bool was = raised_;
    raised_ = false;
    return was;
}

bool WakeSignal::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate lets an earlier raise return at once and ignores spurious wakeups.
    const bool was = changed_.wait_for(lock, timeout, [this] { return raised_; });
    raised_ = false;
    return was;
}

}  // namespace vurn
