// The engine's side of the frames: this step's command frame, sending, and
// the receive path that fills the engine's buffer.
#include <algorithm>
#include <cstring>

#include "UDataMod.h"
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
    {
        std::lock_guard<std::mutex> guard(lock_);
        const std::int32_t room = kRxBufferSize - rxCount_;
        const std::int32_t taken = std::min(count, room);
        std::memcpy(rxBuffer_ + rxCount_, bytes, static_cast<std::size_t>(taken));
        rxCount_ += taken;
        stepRxBytes_ += count;
    }
    // After the lock: the woken worker goes straight for the buffer and would
    // otherwise find it still locked.
    wake_.raise();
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
