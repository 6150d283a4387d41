#pragma once
// The module's side of the engine's protocol, for a FakePort's onWrite.
#include <cstdint>
#include <string>

namespace vurn::test {

// Answers the engine like a healthy module: application messages, boot
// commands under the key the request leaves behind, and every data line.
class FakeModule {
public:
    std::string versionDigits = "123150309";
    bool answersVersion = true;
    bool answersPresence = true;
    std::uint8_t bootStatus = 0x0F;
    bool answersBoot = true;
    bool garblesErase = false;  // answers the erase with bytes that are no acknowledgement
    bool acksLines = true;
    bool answersReset = true;
    bool answersEvents = true;
    std::int32_t lastLineKey = -1;  // the line acknowledged with 0x01

    int linesSeen = 0;
    int eventsRemovals = 0;

    // Replies to `request`; empty when the module stays silent.
    std::string replyTo(const std::string& request);
};

}  // namespace vurn::test
