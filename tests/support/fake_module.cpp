/*
 * Answers requests as the module would, with an empty string standing for silence. Fixed
 * application messages are matched whole first; other requests must start with EE EE 00 and a
 * two-byte key. The length then tells a data line from a one-byte boot command, and the public
 * flags choose which answers are withheld or spoiled.
 */
#include "fake_module.h"

#include "app_messages.h"
#include "boot_frames.h"
#include "scrambler.h"

namespace vurn::test {

std::string FakeModule::replyTo(const std::string& request) {
    if (request == kVersionRequest) return answersVersion ? "vz" + versionDigits : "";
    if (request == kPresenceRequest) return answersPresence ? kPresenceAnswer : "";
    if (request == kEventsRemovalCommand) {
        ++eventsRemovals;
        return answersEvents ? kEventsRemovalAnswer : "";
    }
    if (request.size() < 6 || request.compare(0, 3, std::string("\xEE\xEE\x00", 3)) != 0) return "";
    // High byte first: 0x12 then 0x34 gives key 0x1234.
    const auto key = static_cast<std::uint16_t>((static_cast<std::uint8_t>(request[3]) << 8) |
                                                static_cast<std::uint8_t>(request[4]));
    if (request.size() > 6) {
        ++linesSeen;
        if (!acksLines) return "";
        // The default lastLineKey of -1 equals no 16-bit key, so lines then get kLineReply.
        return replyPattern(key == lastLineKey ? kLastLineReply : kLineReply, key);
    }
    std::string command;
    unscramble(request.substr(5), 1, command, key);
    // The key advances over the byte as received, still scrambled, not over the decoded command.
    const std::uint16_t replyKey = advanceKey(key, static_cast<std::uint8_t>(request[5]));
    switch (static_cast<std::uint8_t>(command[0])) {
        case 0x00: {
            if (!answersBoot) return "";
            std::string status;
            scramble(std::string(1, static_cast<char>(bootStatus)), 1, status, replyKey);
            return std::string("\xEE\xEE\x00", 3) + status + std::string(5, '\x55');
        }
        case 0x01: return garblesErase ? std::string(5, '\x55') : replyPattern(kEraseReply, replyKey);
        case 0x12: return replyPattern(kInvitationReply, replyKey);
        case 0x10: return answersReset ? replyPattern(kResetReply, replyKey) : "";
        default: return "";
    }
}

}  // namespace vurn::test
