#pragma once
// The serial line of the fault simulation: a port whose other end is the
// in-process module model, and a clock whose sleeps let the line carry bytes
// at the virtual moments they are due, as the event thread would while the
// worker sleeps. Everything runs on one thread, so a run is a pure function
// of its settings.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "clock.h"
#include "fake_port.h"
#include "vurn480_module.h"

namespace vurn::fault {

// Faults the line itself adds, on top of the module's own.
struct LineFaults {
    // The line is cut while the host writes frame `cutFrame` (1-based, every
    // write counts), after `cutByte` of its bytes; nothing passes afterwards
    // in either direction. 0: no cut.
    std::uint32_t cutFrame = 0;
    std::uint32_t cutByte = 0;
    // Only the module's side falls silent: the host's bytes still arrive.
    bool cutOnlyReplies = false;
    // Per mille chance that a batch of the module's bytes arrives twice, and
    // that an earlier batch arrives again before a new one (a stale reply).
    std::uint32_t duplicatePerMille = 0;
    std::uint32_t stalePerMille = 0;
    std::uint32_t seed = 1;
};

class VirtualLine;

class LineClock : public Clock {
public:
    explicit LineClock(std::uint32_t start) : clock_(start) {}
    void attach(VirtualLine* line) { line_ = line; }
    std::uint32_t tickNow() override { return clock_.tickNow(); }
    // Moves virtual time on, stopping at each moment the module has bytes due.
    void sleepMs(std::uint32_t ms) override;
    // The same, but stops at the first moment that hands bytes to the host's
    // port, as the event thread's report wakes a real worker.
    void waitMs(std::uint32_t ms, WakeSignal& wake) override;

private:
    // Moves on to each due moment up to `ms` from now; stops early, at the
    // moment reached, when `stop` says so after a pump.
    template <typename Stop>
    void advance(std::uint32_t ms, Stop stop);

    ManualClock clock_;
    VirtualLine* line_ = nullptr;
};

// Opening, the input queue and its events are the test port's; what the
// host writes goes to the module, through the line's faults.
class VirtualLine : public test::FakePort {
public:
    VirtualLine(Vurn480Module& module, LineClock& clock, LineFaults faults);

    // Hands the module's bytes due by now to the port's reader.
    void pump();
    std::optional<std::uint32_t> nextDueMs() const { return module_.nextDueMs(); }

    bool cut() const { return cut_; }
    // The frames the host has written, in order.
    const std::vector<std::string>& frames() const { return writes; }
    // The tick of each of them.
    const std::vector<std::uint32_t>& writeTicks() const { return writeTicks_; }

    std::int32_t Write(const void* buffer, std::int32_t count) override;

private:
    bool chance(std::uint32_t perMille);

    Vurn480Module& module_;
    LineClock& clock_;
    LineFaults faults_;
    std::mt19937 rng_;
    bool cut_ = false;
    std::vector<std::uint32_t> writeTicks_;
    std::vector<std::string> delivered_;  // whole replies, for stale copies
    std::string reply_;                   // the reply coming in now
    std::uint32_t lastByteMs_ = 0;
    static constexpr std::uint32_t kReplyGapMs = 2;
};

}  // namespace vurn::fault
