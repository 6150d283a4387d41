#pragma once
// Cuts the bytes arriving at the module into messages. Bytes may come in any
// pieces; bytes that cannot begin a message the module listens for are
// skipped as noise, and a message left half-received for too long is dropped
// so the reader finds the host's next attempt.
#include <cstdint>
#include <string>
#include <vector>

namespace vurn {

enum class MessageKind {
    VersionRequest,   // 0x00 "VRZ"
    PresenceRequest,  // 0x00 "IST"
    EventsRemoval,    // the 26-byte command
    IspRequest,       // 0x00 "I" command length payload check
    BootCommand,      // 0xEE 0xEE 0x00, key, one scrambled command byte
    BootDataLine,     // 0xEE 0xEE 0x00, key, a scrambled data line
    PartialDropped,   // not a message: a half-received one given up
};

struct Message {
    MessageKind kind = MessageKind::VersionRequest;
    std::string raw;            // the bytes as received
    std::size_t skipped = 0;    // noise bytes skipped just before it
    std::uint16_t key = 0;      // boot frames: the key sent in clear
    std::string content;        // boot frames: the bytes after the key, scrambled
};

// The 26-byte events-removal command and the module's 17-byte answer.
const std::string& eventsRemovalCommand();
const std::string& eventsRemovalAnswer();

inline constexpr std::size_t kIspMaxPayload = 130;

class MessageReader {
public:
    // The application listens to its own requests; the bootloader to boot
    // frames and to a repeated presence request, which the module's settings
    // say whether to answer.
    void listenAsApplication() { application_ = true; }
    void listenAsBootloader() { application_ = false; }
    void setGapNs(std::uint64_t gapNs) { gapNs_ = gapNs; }

    // Appends the messages that this byte completes (or a PartialDropped).
    void push(char byte, std::uint64_t timeNs, std::vector<Message>& out);
    std::size_t pending() const { return rx_.size(); }

private:
    enum class Verdict { NeedMore, Complete, Junk };
    Verdict examine(std::size_t& length, MessageKind& kind) const;
    Verdict examineBoot(std::size_t& length, MessageKind& kind) const;
    Verdict examineRequest(std::size_t& length, MessageKind& kind) const;

    bool application_ = true;
    std::uint64_t gapNs_ = 0;
    std::uint64_t lastNs_ = 0;
    std::string rx_;
    std::size_t skipped_ = 0;
};

}  // namespace vurn
