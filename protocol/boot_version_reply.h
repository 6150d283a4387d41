#pragma once
// Reading the bootloader's answers to version requests. The reply carries no
// sign of which request it answers, only the key its status byte is
// scrambled under; an answer to an earlier request that arrives after a
// resend must therefore be told apart from a refusal by trying the earlier
// requests' keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vurn {

// Fewest received bytes that can hold a version reply.
inline constexpr std::size_t kBootVersionReplyMin = 9;

// The bootloader is ready when the low seven bits of its status read 0x0F.
constexpr bool bootStatusAccepted(std::uint8_t status) { return (status & 0x7F) == 0x0F; }

// The status byte as sent (offset 3 of the reply), decoded under `replyKey`.
std::uint8_t bootStatusUnder(char scrambledStatus, std::uint16_t replyKey);

enum class BootVersionReading {
    NotYet,    // no reply to the latest request yet
    Accepted,  // a reply to the latest request reads ready
    Refused,   // a reply reads ready under none of the requests' keys
};

struct BootVersionVerdict {
    BootVersionReading reading = BootVersionReading::NotYet;
    // Decoded under the latest request's key: the status of the accepting or
    // refusing reply.
    std::uint8_t status = 0;
    // Replies that read ready only under an earlier request's key: late
    // answers to requests that have since been repeated.
    std::size_t lateReplies = 0;
};

// Reads the replies in `received` in order. `replyKeys` are the reply keys of
// the version requests sent, oldest first; the last belongs to the request
// now awaiting its answer.
BootVersionVerdict readBootVersionReplies(const std::string& received, const std::vector<std::uint16_t>& replyKeys);

// True when any reply in `received` reads ready under any of `replyKeys`:
// whichever request it answers, a bootloader is there and ready.
bool anyBootVersionReplyReady(const std::string& received, const std::vector<std::uint16_t>& replyKeys);

}  // namespace vurn
