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
    : module_(module), clock_(clock), faults_(faults), rng_(faults.seed) {}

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

void VirtualLine::deliver(const std::string& bytes) {
    // Bytes reaching a closed port are lost, as on a real line.
    if (!open_) return;
    pending_ += bytes;
    // The event thread keeps reporting while bytes wait: the engine takes at
    // most its buffer's worth per report.
    while (!pending_.empty() && handler_) {
        const std::size_t before = pending_.size();
        handler_(*this, static_cast<std::int32_t>(pending_.size()));
        if (pending_.size() == before) break;
    }
}

bool VirtualLine::Open() {
    open_ = true;
    return true;
}

void VirtualLine::Close() {
    open_ = false;
    pending_.clear();
}

std::int32_t VirtualLine::Read(void* buffer, std::int32_t count) {
    if (!open_ || count <= 0) return 0;
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), pending_.size());
    std::copy_n(pending_.begin(), n, static_cast<char*>(buffer));
    pending_.erase(0, n);
    return static_cast<std::int32_t>(n);
}

std::int32_t VirtualLine::Write(const void* buffer, std::int32_t count) {
    if (!open_ || count < 0) return -1;
    const std::string bytes(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
    frames_.push_back(bytes);
    std::size_t passing = bytes.size();
    if (!cut_ && faults_.cutFrame == frames_.size()) {
        cut_ = true;
        if (!faults_.cutOnlyReplies) passing = std::min<std::size_t>(passing, faults_.cutByte);
    } else if (cut_ && !faults_.cutOnlyReplies) {
        passing = 0;
    }
    // The host cannot tell a cut line from a working one: its write succeeds.
    if (passing != 0) module_.receive(bytes.substr(0, passing), clock_.tickNow());
    return count;
}

}  // namespace vurn::fault
