/*
 * Runs the module's clock, byte queues and fault injection. receive() and takeOutput() pass their
 * tick to advanceTo(), which turns it into nanoseconds since the first one; process() then handles
 * the received bytes and erase ends due by then, in time order. Bytes go through the message
 * reader to a handler for each message, and reply() queues answers in outbound_ until they are
 * due. curNs_ is the moment being handled and may lie before nowNs_, so replies are timed from the
 * event and not from the call.
 */
#include "vurn480_module.h"

#include <algorithm>
#include <limits>

namespace vurn {
namespace {

constexpr std::uint64_t kNsPerMs = 1000000;
// A tick that moves back by up to half the tick range is taken as time
// standing still rather than as a jump of seven weeks.
constexpr std::uint32_t kBackwards = 0x80000000u;

// An absent time counts as no limit. Comparing the optionals directly would not do, because an
// empty one orders before any value.
std::optional<std::uint64_t> earliest(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

}  // namespace

std::string ispResultName(IspResult result) {
    switch (result) {
        case IspResult::None: return "none";
        case IspResult::Completed: return "completed";
        case IspResult::SameVersion: return "same-version";
        case IspResult::NoCommunication: return "no-communication";
        case IspResult::ProgrammingError: return "programming-error";
    }
    return "?";
}

// The initialisers read settings_ because the parameter has been moved from; settings_ must
// therefore stay declared ahead of the members built from it.
Vurn480Module::Vurn480Module(ModuleSettings settings)
    : settings_(std::move(settings)),
      flash_(std::min(settings_.flashSize, kMaxFlashSize)),
      rng_(settings_.seed),
      storedEvents_(settings_.storedEvents) {
    // Ten bits a byte: start, eight data bits, stop.
    if (settings_.paceBaud != 0) byteNs_ = 10ull * 1000000000ull / settings_.paceBaud;
    reader_.setGapNs(static_cast<std::uint64_t>(settings_.frameGapMs) * kNsPerMs);
    reader_.listenAsApplication();
}

void Vurn480Module::advanceTo(std::uint32_t nowMs, std::uint32_t subMs) {
    if (!started_) {
        started_ = true;
        startMs_ = lastMs_ = nowMs;
    }
    // Unsigned subtraction carries over the tick's wrap: from 0xFFFFFFF0 to 0x10 is a step of 32
    // ms.
    const std::uint32_t step = nowMs - lastMs_;
    if (step >= kBackwards) return;
    lastMsNs_ += step * kNsPerMs;
    lastMs_ = nowMs;
    // subMs is held below one millisecond, and the max keeps time from running back when a later
    // call in the same tick gives a smaller one.
    nowNs_ = std::max(nowNs_, lastMsNs_ + std::min<std::uint64_t>(subMs, kNsPerMs - 1));
}

std::uint32_t Vurn480Module::tickOf(std::uint64_t ns) const {
    // Cutting the milliseconds to 32 bits and letting the sum wrap gives the same tick count the
    // caller uses.
    return static_cast<std::uint32_t>(startMs_ + static_cast<std::uint32_t>(ns / kNsPerMs));
}

void Vurn480Module::receive(const std::string& bytes, std::uint32_t nowMs, std::uint32_t subMs) {
    advanceTo(nowMs, subMs);
    if (hungUp_) return;
    for (char b : bytes) {
        // On a paced line a byte has arrived only once it has been clocked
        // through, and bytes queue behind each other.
        const std::uint64_t due = std::max(nowNs_, inboundFreeNs_) + byteNs_;
        inboundFreeNs_ = due;
        inbound_.push_back({due, b});
    }
    process();
}

std::string Vurn480Module::takeOutput(std::uint32_t nowMs, std::uint32_t subMs) {
    advanceTo(nowMs, subMs);
    // Comes before the output is collected, since a message handled now may queue bytes that are
    // already due.
    process();
    std::string out;
    while (!outbound_.empty() && outbound_.front().dueNs <= nowNs_) {
        out.push_back(outbound_.front().byte);
        outbound_.pop_front();
    }
    return out;
}

std::optional<std::uint32_t> Vurn480Module::nextDueMs() const {
    const auto next = nextDueNs();
    if (!next) return std::nullopt;
    // Rounded up, so that the byte is due when the caller comes back.
    return tickOf(*next + kNsPerMs - 1);
}

std::optional<std::uint64_t> Vurn480Module::nsToNextDue() const { return nsUntil(nextDueNs()); }

std::optional<std::uint64_t> Vurn480Module::nsToNextDeadline() const {
    const auto message = nextMessageNs();
    return nsUntil(earliest(nextTimerNs(), message ? std::optional(*message + byteNs_ / 2) : std::nullopt));
}

std::optional<std::uint64_t> Vurn480Module::nsUntil(std::optional<std::uint64_t> due) const {
    if (!due) return std::nullopt;
    return *due > nowNs_ ? *due - nowNs_ : 0;
}

std::optional<std::uint64_t> Vurn480Module::nextDueNs() const {
    if (hungUp_ || inbound_.empty()) return nextTimerNs();
    return earliest(nextTimerNs(), inbound_.front().dueNs);
}

std::optional<std::uint64_t> Vurn480Module::nextTimerNs() const {
    if (hungUp_) return std::nullopt;
    std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
    if (!outbound_.empty()) next = std::min(next, outbound_.front().dueNs);
    if (eraseBusy_) next = std::min(next, eraseDoneNs_);
    // Lets a waiting caller return when ispFinished() turns true. Once it has, the timer must drop
    // out, or it would stay due for good.
    if (firstHelloNs_ && ispResult_ == IspResult::NoCommunication && !ispFinished())
        next = std::min(next, *firstHelloNs_ + 6000 * kNsPerMs);
    if (next == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    return next;
}

std::optional<std::uint64_t> Vurn480Module::nextMessageNs() const {
    if (hungUp_) return std::nullopt;
    if (!nextMessageKnown_) {
        nextMessageKnown_ = true;
        nextMessageNs_.reset();
        // Reading ahead on a copy leaves the real reader's state alone. It stops at the first
        // message because handling that one may switch the reader to the other mode.
        MessageReader ahead = reader_;
        std::vector<Message> messages;
        for (const TimedByte& b : inbound_) {
            ahead.push(b.byte, b.dueNs, messages);
            if (!messages.empty()) {
                nextMessageNs_ = b.dueNs;
                break;
            }
        }
    }
    return nextMessageNs_;
}

bool Vurn480Module::ispFinished() const {
    if (ispResult_ == IspResult::None) return false;
    // Without a hello the window never starts, so the session does not count as finished.
    if (ispResult_ != IspResult::NoCommunication) return true;
    // The tool gives up on hello after 5 s; a second more covers its exit.
    return firstHelloNs_ && nowNs_ - *firstHelloNs_ >= 6000 * kNsPerMs;
}

void Vurn480Module::process() {
    // The queue or the reader may change below; look ahead afresh next time.
    nextMessageKnown_ = false;
    while (!hungUp_) {
        const bool byteDue = !inbound_.empty() && inbound_.front().dueNs <= nowNs_;
        const bool eraseDue = eraseBusy_ && eraseDoneNs_ <= nowNs_;
        // When both are due the earlier goes first, and at the same moment the erase wins.
        // finishErase() has to clear eraseBusy_ or move eraseDoneNs_ on, or this loop would pick
        // the same end again.
        if (eraseDue && (!byteDue || eraseDoneNs_ <= inbound_.front().dueNs)) {
            curNs_ = eraseDoneNs_;
            finishErase();
        } else if (byteDue) {
            // A copy, taken off the queue before handling, because hangUp() may empty inbound_
            // meanwhile.
            const TimedByte b = inbound_.front();
            inbound_.pop_front();
            handleByte(b.byte, b.dueNs);
        } else {
            break;
        }
    }
    curNs_ = nowNs_;
}

void Vurn480Module::handleByte(char byte, std::uint64_t timeNs) {
    curNs_ = timeNs;
    std::vector<Message> messages;
    reader_.push(byte, timeNs, messages);
    for (const auto& m : messages) {
        // One byte can yield several messages; a hang-up during one discards those after it.
        if (hungUp_) return;
        handleMessage(m);
    }
}

void Vurn480Module::handleMessage(const Message& m) {
    if (m.kind == MessageKind::PartialDropped) {
        auto e = event("partial-dropped");
        // "size" gives the full length, while the bytes shown stop at 16.
        e.add("size", m.raw.size()).add("skipped", m.skipped).addBytes("bytes", m.raw.substr(0, 16));
        report(e);
        return;
    }
    switch (m.kind) {
        case MessageKind::VersionRequest: onVersionRequest(); break;
        case MessageKind::PresenceRequest: onPresenceRequest(); break;
        case MessageKind::EventsRemoval: onEventsRemoval(); break;
        case MessageKind::IspRequest: onIspRequest(m); break;
        case MessageKind::BootCommand: onBootCommand(m); break;
        case MessageKind::BootDataLine: onDataLine(m); break;
        case MessageKind::PartialDropped: break;
    }
}

void Vurn480Module::enterMode(ModuleMode mode, const char* why) {
    mode_ = mode;
    if (mode == ModuleMode::Application) {
        reader_.listenAsApplication();
        // The bootloader forgets its session; the flash keeps what it holds.
        erased_ = invited_ = eraseBusy_ = endOfFileSeen_ = false;
        lastLine_.clear();
    } else {
        reader_.listenAsBootloader();
    }
    auto e = event("mode");
    e.add("mode", mode == ModuleMode::Application ? "application" : "bootloader").add("why", why);
    report(e);
}

// For a GoSilent fault `which` is a host step, not a reply number. Returns whether the module
// still answers; nothing here ends the silence once it has begun.
bool Vurn480Module::noteHostStep(int step) {
    if (!silent_) {
        for (const auto& f : settings_.faults) {
            if (f.kind == FaultKind::GoSilent && f.which == static_cast<std::uint32_t>(step)) {
                silent_ = true;
                auto e = event("fault");
                e.add("fault", "silent").add("step", step);
                report(e);
            }
        }
    }
    return !silent_;
}

void Vurn480Module::hangUp() {
    // Replies queued but not yet taken are lost as well.
    hungUp_ = true;
    inbound_.clear();
    outbound_.clear();
}

std::string Vurn480Module::noiseBytes(std::uint32_t count) {
    // Noise never holds a byte that begins an answer, so it cannot forge one
    // and a host is only ever asked to skip it.
    std::string out;
    out.reserve(count);
    // One generator serves noise and bit faults, so the order of draws is part of what a seed
    // reproduces.
    std::uniform_int_distribution<int> pick(1, 255);
    while (out.size() < count) {
        const int b = pick(rng_);
        if (b == 0xEE || b == 'v' || b == 'i') continue;
        out.push_back(static_cast<char>(b));
    }
    return out;
}

void Vurn480Module::reply(std::string bytes, const char* what) {
    // Counted before the silence check and the faults, so swallowed and dropped replies use up
    // numbers too and repliesMade() includes them.
    const std::uint32_t number = ++replyCount_;
    if (silent_) return;
    std::uint64_t ready = curNs_;
    std::string before;
    for (const auto& f : settings_.faults) {
        if (f.which != kEveryReply && f.which != number) continue;
        auto e = event("fault");
        e.add("fault", faultKindName(f.kind)).add("reply", number).add("what", what);
        switch (f.kind) {
            case FaultKind::DropReply:
                e.addBytes("bytes", bytes);
                report(e);
                // Leaves at once, so noise gathered from earlier faults in the list is not sent
                // either.
                return;
            case FaultKind::ClearBit6:
            case FaultKind::ClearBit7: {
                const auto bit = static_cast<char>(f.kind == FaultKind::ClearBit6 ? 0x40 : 0x80);
                std::vector<std::size_t> candidates;
                for (std::size_t i = 0; i < bytes.size(); ++i) {
                    // Only bytes that have the bit set qualify, so the reply really changes: 0x41
                    // without bit 6 becomes 0x01.
                    if (bytes[i] & bit) candidates.push_back(i);
                }
                if (candidates.empty()) {
                    e.add("changed", false);
                } else {
                    const std::size_t at =
                        candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(rng_)];
                    bytes[at] = static_cast<char>(bytes[at] & ~bit);
                    e.add("changed", true).add("offset", at);
                }
                break;
            }
            case FaultKind::LateReply:
                // Several late faults on one reply add up, and later replies queue behind it
                // through outboundFreeNs_.
                ready += static_cast<std::uint64_t>(f.amount) * kNsPerMs;
                e.add("ms", f.amount);
                break;
            case FaultKind::Noise:
            case FaultKind::Flood:
                before += noiseBytes(f.amount);
                e.add("size", f.amount);
                break;
            case FaultKind::HangUp:
            case FaultKind::GoSilent:
                // Continues the loop over faults, skipping the report below.
                continue;  // not aimed at replies
        }
        report(e);
    }
    const std::string wire = before + bytes;
    for (char b : wire) {
        // Starts when the reply is ready or the line is free, whichever is later, which keeps
        // outbound_ in due order as takeOutput() needs.
        const std::uint64_t due = std::max(ready, outboundFreeNs_) + byteNs_;
        outboundFreeNs_ = due;
        outbound_.push_back({due, b});
    }
    if (settings_.wholeReplies) {
        // Touches just the bytes queued above, noise included: each now waits for the last one's
        // time.
        for (std::size_t k = outbound_.size() - wire.size(); k < outbound_.size(); ++k)
            outbound_[k].dueNs = outboundFreeNs_;
    }
    auto e = event("reply");
    // Shows the bytes after any bit fault but without the noise; "due" is the tick of the last
    // byte.
    e.add("what", what).add("reply", number).addBytes("bytes", bytes).add("due", tickOf(outboundFreeNs_));
    report(e);
}

void Vurn480Module::report(JsonEvent& e) {
    // Counts events even when no sink is set.
    ++eventsReported_;
    if (sink_) sink_(e.text());
}

}  // namespace vurn
