#include "virtual_line.h"

#include <algorithm>

#include "wake_signal.h"

namespace vurn::fault {

template <typename Stop>
void LineClock::advance(std::uint32_t ms, Stop stop) {
    const std::uint32_t start = clock_.tickNow();
    if (line_) {
        for (;;) {
            const auto due = line_->nextDueMs();
            if (!due) break;
            const std::uint32_t wait = ticksSince(start, *due);
            // A due moment already past wraps to a huge wait: it is handled
            // by the pump at the end of this sleep.
            if (wait > ms || *due == clock_.tickNow()) break;
            clock_.set(*due);
            line_->pump();
            if (stop()) return;
        }
    }
    clock_.set(start + ms);
    if (line_) line_->pump();
}

void LineClock::sleepMs(std::uint32_t ms) {
    advance(ms, [] { return false; });
}

void LineClock::waitMs(std::uint32_t ms, WakeSignal& wake) {
    if (wake.take()) return;
    advance(ms, [&wake] { return wake.take(); });
    // Bytes handed over by the last pump are seen by the poll that follows.
    wake.take();
}

VirtualLine::VirtualLine(Vurn480Module& module, LineClock& clock, LineFaults faults)
    : module_(module), clock_(clock), faults_(faults), rng_(faults.seed) {
    // The engine takes at most its buffer's worth per report.
    reportsWhileBytesWait = true;
}

bool VirtualLine::chance(std::uint32_t perMille) {
    return perMille != 0 && std::uniform_int_distribution<std::uint32_t>(0, 999)(rng_) < perMille;
}

void VirtualLine::pump() {
    const std::uint32_t now = clock_.tickNow();
    // A pause in the module's stream ends a reply: only whole replies are
    // repeated, as a duplicating or replaying line would.
    if (!reply_.empty() && ticksSince(lastByteMs_, now) >= kReplyGapMs) {
        if (chance(faults_.duplicatePerMille)) deliver(reply_);
        delivered_.push_back(reply_);
        reply_.clear();
    }
    const std::string bytes = module_.takeOutput(now);
    if (bytes.empty() || cut_) return;
    if (reply_.empty() && !delivered_.empty() && chance(faults_.stalePerMille))
        deliver(delivered_[std::uniform_int_distribution<std::size_t>(0, delivered_.size() - 1)(rng_)]);
    deliver(bytes);
    reply_ += bytes;
    lastByteMs_ = now;
}

std::int32_t VirtualLine::Write(const void* buffer, std::int32_t count) {
    const std::int32_t written = FakePort::Write(buffer, count);
    if (written < 1) return written;
    writeTicks_.push_back(clock_.tickNow());
    const std::string& bytes = writes.back();
    std::size_t passing = bytes.size();
    if (!cut_ && faults_.cutFrame == writes.size()) {
        cut_ = true;
        if (!faults_.cutOnlyReplies) passing = std::min<std::size_t>(passing, faults_.cutByte);
    } else if (cut_ && !faults_.cutOnlyReplies) {
        passing = 0;
    }
    // The host cannot tell a cut line from a working one: its write succeeds.
    if (passing != 0) module_.receive(bytes.substr(0, passing), clock_.tickNow());
    return written;
}

}  // namespace vurn::fault
