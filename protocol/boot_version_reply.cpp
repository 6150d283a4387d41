/*
 * Decides from the received bytes whether the bootloader is ready, decoding the scrambled status
 * byte of a reply under the keys of the requests sent. One reader judges against the latest
 * request and counts late answers; the other accepts any request's key. Neither keeps state, so a
 * call starts again at the front of the buffer.
 */
#include "boot_version_reply.h"

#include <algorithm>

#include "scrambler.h"

namespace vurn {
namespace {

const std::string kReplyStart("\xEE\xEE", 2);
constexpr std::size_t kStatusOffset = 3;

bool readyUnderAny(char scrambled, std::vector<std::uint16_t>::const_iterator first,
                   std::vector<std::uint16_t>::const_iterator last) {
    return std::any_of(first, last, [scrambled](std::uint16_t key) {
        return bootStatusAccepted(bootStatusUnder(scrambled, key));
    });
}

}  // namespace

std::uint8_t bootStatusUnder(char scrambledStatus, std::uint16_t replyKey) {
    std::string status;
    unscramble(std::string(1, scrambledStatus), 1, status, replyKey);
    return static_cast<std::uint8_t>(status[0]);
}

BootVersionVerdict readBootVersionReplies(const std::string& received, const std::vector<std::uint16_t>& replyKeys) {
    BootVersionVerdict verdict;
    // Past this check replyKeys.back() and end() - 1 are valid.
    if (replyKeys.empty() || received.size() < kBootVersionReplyMin) return verdict;
    for (auto at = received.find(kReplyStart); at != std::string::npos && at + kStatusOffset < received.size();
         at = received.find(kReplyStart, at + kStatusOffset + 1)) {
        const char scrambled = received[at + kStatusOffset];
        verdict.status = bootStatusUnder(scrambled, replyKeys.back());
        if (bootStatusAccepted(verdict.status)) {
            verdict.reading = BootVersionReading::Accepted;
            return verdict;
        }
        // With a single request there are no earlier keys to try, so a status that is not ready is
        // a refusal at once.
        if (!readyUnderAny(scrambled, replyKeys.begin(), replyKeys.end() - 1)) {
            verdict.reading = BootVersionReading::Refused;
            return verdict;
        }
        ++verdict.lateReplies;
    }
    return verdict;
}

bool anyBootVersionReplyReady(const std::string& received, const std::vector<std::uint16_t>& replyKeys) {
    if (received.size() < kBootVersionReplyMin) return false;
    // Advancing by one tries overlapping starts: in EE EE EE 00 s the first reads 00 as the
    // status, the second reads s.
    for (auto at = received.find(kReplyStart); at != std::string::npos && at + kStatusOffset < received.size();
         at = received.find(kReplyStart, at + 1)) {
        if (readyUnderAny(received[at + kStatusOffset], replyKeys.begin(), replyKeys.end())) return true;
    }
    return false;
}

}  // namespace vurn
