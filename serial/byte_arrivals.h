#pragma once
// Sleeps until another byte reaches a descriptor that already has bytes
// waiting. poll() cannot: waiting bytes keep it ready, so a reader holding a
// reply back for its last byte could only look again on a timer, and each
// look came a little after that byte. Here each arrival wakes the sleeper.
#include <chrono>
#include <memory>

namespace vurn::serialio {

class ByteArrivals {
public:
    enum class Woken { Arrival, Other, TimedOut };

    // Null when the system gives no way to watch arrivals; the caller then
    // looks on a timer. `wakeFds` end a wait at once while readable.
    static std::unique_ptr<ByteArrivals> watch(int fd, int wakeFd1, int wakeFd2);
    virtual ~ByteArrivals() = default;

    // From now on only bytes that come after this call count as arrivals.
    virtual void forget() = 0;
    // Sleeps at most `span`. On Other, `revents` holds what poll() would say
    // of the watched descriptor (a hang-up, an error), or 0 when a wake
    // descriptor ended the wait.
    virtual Woken wait(std::chrono::nanoseconds span, short& revents) = 0;
};

}  // namespace vurn::serialio
