// The engine's side of the frames: this step's command frame, sending, and
// the receive path that fills the engine's buffer.
#include <algorithm>
#include <cstring>

#include "UDataMod.h"
#include "app_messages.h"
#include "boot_version_reply.h"
#include "step_codes.h"
#include "boot_frames.h"
#include "hexcodec.h"
#include "scrambler.h"

namespace vurn {

std::uint16_t TDataMod::drawFrameKey() { return drawKey_(); }

std::string TDataMod::buildBootFrame(const char* templ, std::uint8_t replyCommand) {
    if (state_.frameKey >= 0) return state_.lastFrame;
    std::uint16_t replyKey = 0;
    const std::string frame = commandFrame(templ, drawFrameKey(), replyKey);
    state_.lastFrame = frame;
    std::string reply;
    // From here on the key only marks that this step has built its frame.
    state_.frameKey = scramble(std::string(1, static_cast<char>(replyCommand)), 1, reply, replyKey);
    state_.expectedReply = std::string("\xEE\xEE\x00", 3) + reply;
    return frame;
}

bool TDataMod::replyMatches(const std::string& pattern, const std::string& received, std::int32_t count) {
    return matchesReply(pattern, received, count);
}

void TDataMod::sendFrame(const std::string& bytes) {
    if (bytes.empty()) return;
    wizard_.addLog("TX:" + hexDump(bytes));
    Comm.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void TDataMod::CommRxCharSignal(CommPort& /*sender*/, std::int32_t count) {
    if (count <= 0) return;
    const std::int32_t n = std::min(count, kRxBufferSize);
    char bytes[kRxBufferSize];
    std::int32_t got = Comm.Read(bytes, n);
    if (got <= 0) return;
    got = std::min(got, n);
    appendReceived(bytes, got);
    wizard_.addLog("RX:" + hexDump(bytes, static_cast<std::uint16_t>(got)));
}

void TDataMod::appendReceived(const char* bytes, std::int32_t count) {
    std::int32_t stillAwaited = 1;
    bool replyComplete = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const std::int32_t room = kRxBufferSize - rxCount_;
        const std::int32_t taken = std::min(count, room);
        std::memcpy(rxBuffer_ + rxCount_, bytes, static_cast<std::size_t>(taken));
        rxCount_ += taken;
        stepRxBytes_ += count;
        // Part of a reply cannot change what dispatch does: the worker sleeps
        // on until its last byte, or until the step's timer. A full buffer
        // keeps its count, so every later delivery still wakes it.
        replyComplete = rxCount_ >= wakeAtCount_;
        stillAwaited = bytesStillAwaited();
    }
    Comm.setRxCharBurst(stillAwaited);
    // After the lock: the woken worker goes straight for the buffer and would
    // otherwise find it still locked.
    if (replyComplete) wake_.raise();
}

std::int32_t TDataMod::bytesStillAwaited() const {
    return std::max<std::int32_t>(wakeAtCount_ - rxCount_, 1);
}

std::int32_t TDataMod::bytesThatCanAnswer(std::uint8_t code) const {
    const auto size = [](std::size_t n) { return static_cast<std::int32_t>(n); };
    switch (code) {
        case step::kAppVersion: return size(kVersionReplyTag.size() + kVersionReplyDigits);
        case step::kPresence: return size(std::min(kPresenceAnswer.size(), kBootVersionReplyMin));
        case step::kRemoveEvents: return size(kEventsRemovalAnswer.size());
        case step::kBootVersion:
            return state_.frameKey >= 0 ? size(kBootVersionReplyMin) : 1;
        case step::kMemoryErase:
        case step::kInvitation:
        case step::kProgramLine:
        case step::kResetToApplication:
            // Until the step's own frame is out, its reply pattern is not yet
            // known (see ownFrameAnswered).
            return state_.frameKey >= 0 ? std::max<std::int32_t>(size(state_.expectedReply.size()), 1) : 1;
        default: return 1;
    }
}

void TDataMod::awaitReplyBytes(std::uint8_t code) {
    const std::int32_t need = wakeOnEveryByte_ ? 1 : bytesThatCanAnswer(code);
    std::int32_t stillAwaited = 1;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A step change from elsewhere since dispatch left has set its own.
        if (state_.curStep == code) wakeAtCount_ = need;
        stillAwaited = bytesStillAwaited();
    }
    // The event thread may then gather the rest of the reply into one event.
    // Outside the lock, so a late store from another thread can only leave
    // the hint stale, which costs an extra event and nothing else.
    Comm.setRxCharBurst(stillAwaited);
}

std::string TDataMod::receivedBytes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::string(rxBuffer_, static_cast<std::size_t>(rxCount_));
}

std::int32_t TDataMod::receivedCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return rxCount_;
}

void TDataMod::resetReceived() {
    std::lock_guard<std::mutex> guard(lock_);
    rxCount_ = 0;
}

}  // namespace vurn
