/*
 * Collects incoming bytes in a buffer and cuts messages off its front. After each byte, push() has
 * examine() judge the front as incomplete, complete or noise, and repeats this on what is left.
 * The listening mode decides which forms are tried. Boot frames are unscrambled only far enough to
 * find their length; their content is handed on still scrambled.
 */
#include "message_reader.h"

#include "scrambler.h"

#include <algorithm>

namespace vurn {
namespace {

constexpr char kBootStart = '\xEE';
constexpr char kLineStart = 0x3A;
constexpr std::size_t kBootHeadLength = 5;  // EE EE 00 and the key

// The explicit length is needed because the leading zero byte would otherwise end the string.
const std::string kVersionRequest("\x00VRZ", 4);
const std::string kPresenceRequest("\x00IST", 4);

bool isIspCommand(char ch) { return ch == 'H' || ch == 'B' || ch == 'F'; }

// True when `have` is `message` or the start of it.
bool startsLike(const std::string& have, const std::string& message) {
    return have.size() <= message.size() && message.compare(0, have.size(), have) == 0;
}

}  // namespace

const std::string& eventsRemovalCommand() {
    static const std::string command = std::string("\x00JAVA\x00\x00\x00\x11\xCFVURN\x08\x08", 16) +
                                       std::string(9, '\0') + std::string("\x91", 1);
    return command;
}

const std::string& eventsRemovalAnswer() {
    static const std::string answer("\x00java\x00\x00\x00\x08\x30vurn\x08\x08\xEC", 17);
    return answer;
}

void MessageReader::push(char byte, std::uint64_t timeNs, std::vector<Message>& out) {
    // The gap runs from the previous byte, not from the start of the message, and a limit of zero
    // turns the check off. The buffer is cleared before the new byte is stored, so that byte
    // begins a fresh message.
    if (!rx_.empty() && gapNs_ != 0 && timeNs - lastNs_ > gapNs_) {
        Message dropped;
        dropped.kind = MessageKind::PartialDropped;
        dropped.raw = rx_;
        dropped.skipped = skipped_;
        out.push_back(std::move(dropped));
        rx_.clear();
        skipped_ = 0;
    }
    lastNs_ = timeNs;
    rx_.push_back(byte);
    // One byte can need several rounds, since dropping the front may expose another start behind
    // it. For the application, 00 00 is noise at its first byte, while the second may still begin
    // a request. Each round either returns or shortens the buffer, so the loop ends.
    for (;;) {
        if (rx_.empty()) return;
        std::size_t length = 0;
        MessageKind kind{};
        switch (examine(length, kind)) {
            case Verdict::NeedMore:
                return;
            case Verdict::Junk:
                rx_.erase(0, 1);
                ++skipped_;
                break;
            case Verdict::Complete: {
                Message m;
                m.kind = kind;
                m.raw = rx_.substr(0, length);
                m.skipped = skipped_;
                if (kind == MessageKind::BootCommand || kind == MessageKind::BootDataLine) {
                    m.key = static_cast<std::uint16_t>((static_cast<std::uint8_t>(m.raw[3]) << 8) |
                                                       static_cast<std::uint8_t>(m.raw[4]));
                    m.content = m.raw.substr(kBootHeadLength);
                }
                rx_.erase(0, length);
                skipped_ = 0;
                out.push_back(std::move(m));
                break;
            }
        }
    }
}

MessageReader::Verdict MessageReader::examine(std::size_t& length, MessageKind& kind) const {
    // A boot start byte is noise to the application. A zero is examined in both modes because the
    // bootloader also listens for the presence request.
    if (!application_ && rx_[0] == kBootStart) return examineBoot(length, kind);
    if (rx_[0] == '\0') return examineRequest(length, kind);
    return Verdict::Junk;
}

MessageReader::Verdict MessageReader::examineBoot(std::size_t& length, MessageKind& kind) const {
    // Rejecting at the first wrong byte loses as little as possible: EE EE EE 00 drops one EE and
    // goes on as a valid head.
    if (rx_.size() >= 2 && rx_[1] != kBootStart) return Verdict::Junk;
    if (rx_.size() >= 3 && rx_[2] != '\0') return Verdict::Junk;
    // At least one content byte must be there, as head[0] is read below.
    if (rx_.size() < kBootHeadLength + 1) return Verdict::NeedMore;
    const auto key = static_cast<std::uint16_t>((static_cast<std::uint8_t>(rx_[3]) << 8) |
                                                static_cast<std::uint8_t>(rx_[4]));
    // The key at any position depends only on the bytes before it, so the
    // head of the content can be decoded before the rest has arrived.
    std::string head;
    unscramble(rx_.substr(kBootHeadLength, 3), 1, head, key);
    if (head[0] != kLineStart) {
        kind = MessageKind::BootCommand;
        length = kBootHeadLength + 1;
        return Verdict::Complete;
    }
    // The count, on which the frame's length depends, is the line's third byte.
    if (head.size() < 3) return Verdict::NeedMore;
    // ':' sequence count, then address (2), type, count data bytes, check.
    const std::size_t lineLength = 3 + static_cast<std::uint8_t>(head[2]) + 4;
    // With 16 data bytes the line has 3 + 16 + 4 = 23 bytes and the frame 28.
    if (rx_.size() < kBootHeadLength + lineLength) return Verdict::NeedMore;
    kind = MessageKind::BootDataLine;
    length = kBootHeadLength + lineLength;
    return Verdict::Complete;
}

MessageReader::Verdict MessageReader::examineRequest(std::size_t& length, MessageKind& kind) const {
    struct Fixed {
        const std::string& bytes;
        MessageKind kind;
        bool application;
    };
    const Fixed fixed[] = {
        {kVersionRequest, MessageKind::VersionRequest, true},
        {kPresenceRequest, MessageKind::PresenceRequest, false},
        {eventsRemovalCommand(), MessageKind::EventsRemoval, true},
    };
    bool possible = false;
    for (const auto& f : fixed) {
        if (f.application && !application_) continue;
        if (!startsLike(rx_, f.bytes)) continue;
        if (rx_.size() == f.bytes.size()) {
            kind = f.kind;
            length = f.bytes.size();
            return Verdict::Complete;
        }
        // Another form may still match, so the search goes on; this only keeps the byte from being
        // called noise at the end.
        possible = true;
    }
    // Each position is tested only once it has arrived, so a lone zero passes. The presence
    // request also has 'I' second, but its third byte 'S' is no ISP command, which keeps the two
    // apart.
    if (application_ && (rx_.size() < 2 || rx_[1] == 'I') && (rx_.size() < 3 || isIspCommand(rx_[2]))) {
        if (rx_.size() < 4) return Verdict::NeedMore;
        const std::size_t n = static_cast<std::uint8_t>(rx_[3]);
        if (n <= kIspMaxPayload) {
            // Four bytes come before the payload and a check byte after it: a hello with a
            // two-byte payload takes 7 bytes. A length above kIspMaxPayload skips this and ends as
            // noise.
            if (rx_.size() < 5 + n) return Verdict::NeedMore;
            kind = MessageKind::IspRequest;
            length = 5 + n;
            return Verdict::Complete;
        }
    }
    return possible ? Verdict::NeedMore : Verdict::Junk;
}

}  // namespace vurn
