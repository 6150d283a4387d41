/*
 * Builds outgoing request frames and picks replies out of a byte stream that may hold noise or
 * half a frame. Both directions use a check byte that brings an 8-bit sum to zero.
 */
#include "isp_frames.h"

#include <stdexcept>

namespace vurn {

std::string makeIspRequest(std::uint8_t command, std::string_view payload) {
    if (payload.size() > isp::kMaxPayload) throw std::length_error("ISP payload too long");
    std::string frame;
    frame.reserve(payload.size() + 5);
    frame += '\0';
    frame += 'I';
    frame += static_cast<char>(command);
    frame += static_cast<char>(payload.size());
    frame += payload;
    // The two leading bytes stay out of the sum. For command 0x48 with payload 01 05 it is 0x48 +
    // 2 + 1 + 5 = 0x50, so the check byte is 0xB0.
    std::uint8_t sum = static_cast<std::uint8_t>(command + payload.size());
    for (const char c : payload) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    frame += static_cast<char>(static_cast<std::uint8_t>(-sum));
    return frame;
}

std::optional<IspReply> takeIspReply(std::string& received) {
    std::size_t at = 0;
    for (;;) {
        at = received.find(static_cast<char>(isp::kReplyTag), at);
        if (at == std::string::npos) {
            received.clear();
            return std::nullopt;
        }
        // Too short to judge yet: the tag moves to the front and the next call tries again once
        // more bytes were appended.
        if (received.size() - at < 4) {
            received.erase(0, at);
            return std::nullopt;
        }
        const auto command = static_cast<std::uint8_t>(received[at + 1]);
        const auto status = static_cast<std::uint8_t>(received[at + 2]);
        const auto check = static_cast<std::uint8_t>(received[at + 3]);
        if (static_cast<std::uint8_t>(command + status + check) == 0) {
            received.erase(0, at + 4);
            return IspReply{command, status};
        }
        // Not a reply after all: look again from the next byte, which may
        // begin the real one.
        ++at;
    }
}

}  // namespace vurn
