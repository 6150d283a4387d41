// Where the platform offers no wait on a word, sleepers park on one shared
// condition variable. A raise wakes every parked sleeper; each looks at its
// own flag again, so one signal's raise only costs the others a spurious wake.
#include "wake_signal.h"

#include <condition_variable>
#include <mutex>

namespace vurn {
namespace {

struct ParkingLot {
    std::mutex mutex;
    std::condition_variable changed;
};

ParkingLot& parkingLot() {
    static ParkingLot lot;
    return lot;
}

}  // namespace

void WakeSignal::sleepWhileClear(std::chrono::nanoseconds timeout) {
    ParkingLot& lot = parkingLot();
    std::unique_lock lock(lot.mutex);
    lot.changed.wait_for(lock, timeout, [this] { return raised_.load() != 0; });
}

void WakeSignal::wakeSleepers() {
    ParkingLot& lot = parkingLot();
    // Taking the mutex orders this wake after a sleeper's look at the flag.
    { std::lock_guard lock(lot.mutex); }
    lot.changed.notify_all();
}

}  // namespace vurn
