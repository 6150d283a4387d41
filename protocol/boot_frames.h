#pragma once
// Boot frames: 0xEE 0xEE 0x00, the key in clear (high byte first), then the
// content scrambled under that key. Templates are filled with the integer 0
// and the key as four upper-case hex digits.
#include <cstdint>
#include <string>

namespace vurn {

inline constexpr const char* kBootVersionTemplate = "EEEE%0.2x%s00";
inline constexpr const char* kEraseTemplate = "EEEE%0.2x%s01";
inline constexpr const char* kInvitationTemplate = "EEEE%0.2x%s12";
inline constexpr const char* kResetTemplate = "EEEE%0.2x%s10";
// Head of a data line frame, filled with "00" and the line key.
inline constexpr const char* kDataLineTemplate = "EEEE%s%s";

inline constexpr std::uint8_t kEraseReply = 0x02;
inline constexpr std::uint8_t kInvitationReply = 0x12;
inline constexpr std::uint8_t kResetReply = 0x10;
inline constexpr std::uint8_t kLineReply = 0x12;
inline constexpr std::uint8_t kLastLineReply = 0x01;

// The key as exactly four upper-case hex digits.
std::string keyHex(std::uint16_t key);

// A command frame built from `templ` under `key`; `replyKey` receives the
// running key after the command byte, under which the bootloader answers.
std::string commandFrame(const char* templ, std::uint16_t key, std::uint16_t& replyKey);

// The head of a reply frame: 0xEE 0xEE 0x00 and `command` scrambled under `key`.
std::string replyPattern(std::uint8_t command, std::uint16_t key);

// A data line frame: the head under the line's key, then its stored bytes.
std::string dataLineFrame(std::uint16_t key, const std::string& storedLine);

// Whether the first `count` received bytes hold `pattern`; a reply that came
// alone may also have lost bit 6 or bit 7 of a pattern byte.
bool matchesReply(const std::string& pattern, const std::string& received, std::int32_t count);

}  // namespace vurn
