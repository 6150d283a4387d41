// Linux: the kernel sleeps on the flag's word itself. One system call a wait,
// against two for a condition variable, whose mutex is always re-taken as
// contended after a timed-out wait.
#include "wake_signal.h"

#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vurn {
namespace {

static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
              sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

std::uint32_t* word(std::atomic<std::uint32_t>& flag) { return reinterpret_cast<std::uint32_t*>(&flag); }

}  // namespace

void WakeSignal::sleepWhileClear(std::chrono::nanoseconds timeout) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timespec relative{};
    relative.tv_sec = static_cast<time_t>(seconds.count());
    relative.tv_nsec = static_cast<long>((timeout - seconds).count());
    // Returns at once when the flag is no longer clear; a signal or a spurious
    // wake just ends this sleep early, and the caller looks again.
    ::syscall(SYS_futex, word(raised_), FUTEX_WAIT_PRIVATE, 0u, &relative, nullptr, 0);
}

void WakeSignal::wakeSleepers() { ::syscall(SYS_futex, word(raised_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0); }

}  // namespace vurn
