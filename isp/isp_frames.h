#pragma once
// The frames of the ISP wire protocol (docs/isp-protocol.md): requests from
// the tool, 4-byte replies from the module.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vurn {

namespace isp {
inline constexpr std::uint8_t kHello = 'H';
inline constexpr std::uint8_t kBlock = 'B';
inline constexpr std::uint8_t kFinish = 'F';

inline constexpr std::uint8_t kReady = 'R';
inline constexpr std::uint8_t kSameVersion = 'S';
inline constexpr std::uint8_t kWritten = 'K';
inline constexpr std::uint8_t kError = 'E';

inline constexpr std::uint8_t kReplyTag = 'i';
inline constexpr std::size_t kMaxPayload = 130;
inline constexpr std::size_t kMaxBlockData = 128;
}  // namespace isp

// 0x00 "I" command length payload check; the payload is at most 130 bytes.
std::string makeIspRequest(std::uint8_t command, std::string_view payload);

struct IspReply {
    std::uint8_t command;
    std::uint8_t status;
};

// Takes the first good reply out of `received`, dropping the bytes before it
// and any reply whose check fails. Leaves a reply that is still arriving in
// place and returns nullopt.
std::optional<IspReply> takeIspReply(std::string& received);

}  // namespace vurn
