#include "boot_frames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "UDataMod.h"
#include "hexcodec.h"
#include "scrambler.h"

namespace vurn {

std::string keyHex(std::uint16_t key) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", key);
    return text;
}

std::string commandFrame(const char* templ, std::uint16_t key, std::uint16_t& replyKey) {
    char text[32];
    std::snprintf(text, sizeof text, templ, 0, keyHex(key).c_str());
    std::string frame;
    replyKey = scramble(hexToBytes(text), 6, frame, key);
    return frame;
}

std::string replyPattern(std::uint8_t command, std::uint16_t key) {
    std::string scrambled;
    scramble(std::string(1, static_cast<char>(command)), 1, scrambled, key);
    return std::string("\xEE\xEE\x00", 3) + scrambled;
}

std::string dataLineFrame(std::uint16_t key, const std::string& storedLine) {
    char text[16];
    std::snprintf(text, sizeof text, kDataLineTemplate, "00", keyHex(key).c_str());
    return hexToBytes(text) + storedLine;
}

std::uint16_t TDataMod::drawFrameKey() { return drawKey_(); }

std::string TDataMod::buildBootFrame(const char* templ, std::uint8_t replyCommand, bool* built) {
    if (frameKey >= 0) {
        if (built) *built = false;
        return lastFrame;
    }
    std::uint16_t replyKey = 0;
    const std::string frame = commandFrame(templ, drawFrameKey(), replyKey);
    lastFrame = frame;
    std::string reply;
    // From here on the key only marks that this step has built its frame.
    frameKey = scramble(std::string(1, static_cast<char>(replyCommand)), 1, reply, replyKey);
    expectedReply = std::string("\xEE\xEE\x00", 3) + reply;
    if (built) *built = true;
    return frame;
}

bool TDataMod::replyMatches(const std::string& pattern, const std::string& received, std::int32_t count) {
    const auto n = static_cast<std::int32_t>(pattern.size());
    count = std::min<std::int32_t>(count, static_cast<std::int32_t>(received.size()));
    if (n == 0 || count < n) return false;
    const std::string_view seen(received.data(), static_cast<std::size_t>(count));
    if (seen.find(pattern) != std::string_view::npos) return true;
    if (count != n) return false;
    // Only a reply that arrived on its own is compared leniently: each byte
    // may have lost bit 6 or bit 7 (not both) of the pattern byte.
    for (std::int32_t k = 0; k < n; ++k) {
        const auto p = static_cast<std::uint8_t>(pattern[k]);
        const auto q = static_cast<std::uint8_t>(seen[k]);
        const auto missing = static_cast<std::uint8_t>(p & ~q);
        if (missing != 0x00 && missing != 0x40 && missing != 0x80) return false;
    }
    return true;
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
    std::lock_guard<std::mutex> guard(lock_);
    const std::int32_t room = kRxBufferSize - rxCount_;
    const std::int32_t taken = std::min(count, room);
    std::memcpy(rxBuffer_ + rxCount_, bytes, static_cast<std::size_t>(taken));
    rxCount_ += taken;
    stepRxBytes_ += count;
    received_.raise();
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
