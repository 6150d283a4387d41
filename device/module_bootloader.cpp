// The module's bootloader: boot frames, erase, invitation, data lines into the
// flash, and the reset back into the application.
#include "vurn480_module.h"

#include "scrambler.h"

namespace vurn {
namespace {

constexpr std::uint8_t kCmdVersion = 0x00, kCmdErase = 0x01, kCmdInvite = 0x12, kCmdReset = 0x10;
// An ordinary line is acknowledged with the same value as the invitation; only the end-of-file
// line has its own.
constexpr std::uint8_t kAckErased = 0x02, kAckInvited = 0x12, kAckLine = 0x12, kAckLastLine = 0x01,
                       kAckReset = 0x10;
constexpr int kStepBootVersion = 13, kStepErase = 21, kStepInvite = 25, kStepLine = 27, kStepReset = 30;

// Intel HEX record types.
constexpr std::uint8_t kData = 0x00, kEndOfFile = 0x01, kSegmentBase = 0x02, kStartSegment = 0x03,
                       kLinearBase = 0x04, kStartLinear = 0x05;

// Filled in even when checkLine() finds a fault, because the frame is reported with these fields
// before the fault is acted on.
struct LineFields {
    std::uint8_t sequence, count, type;
    std::uint16_t address;
    std::string data;
};

// Checks the decoded line's own consistency; the empty text means good.
std::string checkLine(const std::string& line, LineFields& f) {
    // Needs a whole line, count + 7 bytes with ':' at index 0, which is how MessageReader cuts it.
    f.sequence = static_cast<std::uint8_t>(line[1]);
    f.count = static_cast<std::uint8_t>(line[2]);
    f.address = static_cast<std::uint16_t>((static_cast<std::uint8_t>(line[3]) << 8) |
                                           static_cast<std::uint8_t>(line[4]));
    f.type = static_cast<std::uint8_t>(line[5]);
    f.data = line.substr(6, f.count);
    unsigned sum = 0;
    // Starts at the count, leaving out the sequence number, which is not part of an Intel HEX
    // record. The end-of-file record 00 00 00 01 FF sums to 0x100, whose low byte is zero as
    // required.
    for (std::size_t i = 2; i < line.size(); ++i) sum += static_cast<std::uint8_t>(line[i]);
    if ((sum & 0xFF) != 0) return "check byte";
    // Type and count must agree here, because onDataLine() reads two data bytes of an address
    // record without testing again.
    switch (f.type) {
        case kData: return "";
        case kEndOfFile: return f.count == 0 ? "" : "end-of-file record with data";
        case kSegmentBase:
        case kLinearBase: return f.count == 2 ? "" : "address record without two bytes";
        case kStartSegment:
        case kStartLinear: return f.count == 4 ? "" : "start record without four bytes";
        default: return "record type";
    }
}

const char* commandName(std::uint8_t command) {
    switch (command) {
        case kCmdVersion: return "boot-version";
        case kCmdErase: return "erase";
        case kCmdInvite: return "invitation";
        case kCmdReset: return "reset";
        default: return "unknown-command";
    }
}

}  // namespace

// Only reports an event and sends no reply, so a refused frame goes unanswered.
void Vurn480Module::refuse(const char* what, const std::string& reason) {
    auto e = event("refused");
    e.add("what", what).add("reason", reason);
    report(e);
}

void Vurn480Module::bootReply(std::uint8_t replyCommand, std::uint16_t key, const char* what,
                              const std::string& extra) {
    std::string clear(1, static_cast<char>(replyCommand));
    clear += extra;
    std::string scrambled;
    scramble(clear, 1, scrambled, key);
    // The head goes out in clear, with its length given because of the zero byte. Unlike a
    // request, the reply carries no key, so the host has to work out which one applies.
    reply(std::string("\xEE\xEE\x00", 3) + scrambled, what);
}

void Vurn480Module::onBootCommand(const Message& m) {
    std::string decoded;
    unscramble(m.content, 1, decoded, m.key);
    const auto command = static_cast<std::uint8_t>(decoded[0]);
    // The reply goes under the key the request leaves behind.
    const std::uint16_t replyKey = advanceKey(m.key, static_cast<std::uint8_t>(m.content[0]));
    const char* name = commandName(command);
    auto e = event("frame");
    e.add("kind", name).add("key", m.key).add("command", command).add("skipped", m.skipped);
    report(e);
    // Stands before the switch, so while an erase runs every command is refused, a repeated erase
    // included, and none is noted as a host step.
    if (eraseBusy_) {
        refuse(name, "erase in progress");
        return;
    }
    switch (command) {
        case kCmdVersion: {
            if (!noteHostStep(kStepBootVersion)) return;
            // Status, bootloader version 1.0, flash size in KiB (high first),
            // one spare byte: a reply of nine bytes in all.
            const std::uint32_t kib = flash_.size() / 1024;
            // Built from single characters so that the zero bytes are kept. A flash of 256 KiB
            // gives 01 00 as its size.
            std::string extra{'\x01', '\x00', static_cast<char>((kib >> 8) & 0xFF), static_cast<char>(kib & 0xFF),
                              '\x00'};
            bootReply(settings_.bootStatus, replyKey, "boot-version", extra);
            return;
        }
        case kCmdErase:
            if (!noteHostStep(kStepErase)) return;
            eraseBusy_ = true;
            // The erase is answered later, by finishErase(), so the key for that reply has to be
            // kept until then.
            eraseReplyKey_ = replyKey;
            // Milliseconds to nanoseconds, widened first: 5000 ms is 5,000,000,000 ns, more than
            // 32 bits hold.
            eraseDoneNs_ = curNs_ + static_cast<std::uint64_t>(settings_.eraseMs) * 1000000;
            return;
        case kCmdInvite:
            if (!noteHostStep(kStepInvite)) return;
            if (!erased_) {
                refuse(name, "memory not erased");
                return;
            }
            // An invitation starts a new transfer: numbering and base address return to zero, and
            // the last line is forgotten so that the first new line cannot pass for a resend.
            // Bytes already in the flash stay.
            invited_ = true;
            endOfFileSeen_ = false;
            nextSequence_ = 0;
            addressBase_ = 0;
            lastLine_.clear();
            bootReply(kAckInvited, replyKey, "invitation");
            return;
        case kCmdReset:
            if (!noteHostStep(kStepReset)) return;
            // Answered before the mode changes, so the reply still belongs to the bootloader.
            bootReply(kAckReset, replyKey, "reset");
            enterMode(ModuleMode::Application, "reset command");
            return;
        default:
            refuse(name, "unknown command");
            return;
    }
}

// Completes the erase that onBootCommand() began and sends its delayed answer. It also withdraws
// the invitation, so the host must invite again before any line is accepted; that invitation
// resets the base address, which is left alone here.
void Vurn480Module::finishErase() {
    eraseBusy_ = false;
    flash_.erase();
    erased_ = true;
    invited_ = false;
    endOfFileSeen_ = false;
    nextSequence_ = 0;
    lastLine_.clear();
    auto e = event("erased");
    e.add("size", flash_.size());
    report(e);
    bootReply(kAckErased, eraseReplyKey_, "erase");
}

void Vurn480Module::onDataLine(const Message& m) {
    // Counts every data frame, also those later refused or recognised as resent, so a fault's
    // position refers to frames as they arrive.
    ++dataFramesSeen_;
    std::string line;
    unscramble(m.content, 1, line, m.key);
    LineFields f{};
    const std::string fault = checkLine(line, f);
    auto e = event("frame");
    e.add("kind", "data-line").add("key", m.key).add("sequence", f.sequence).add("type", f.type)
        .add("address", f.address).add("count", f.count).add("skipped", m.skipped);
    report(e);
    // A hang-up comes after the frame is reported but before anything is written or acknowledged,
    // so the host gets no answer to this line.
    for (const auto& spec : settings_.faults) {
        if (spec.kind == FaultKind::HangUp && spec.which == dataFramesSeen_) {
            auto h = event("fault");
            h.add("fault", "hangup").add("frame", dataFramesSeen_);
            report(h);
            hangUp();
            return;
        }
    }
    if (eraseBusy_) return refuse("data-line", "erase in progress");
    if (!noteHostStep(kStepLine)) return;
    if (!erased_) return refuse("data-line", "memory not erased");
    if (!invited_) return refuse("data-line", "no invitation");
    // A faulty line is refused only now, after the state checks, so a missing erase or invitation
    // is the reason given first.
    if (!fault.empty()) return refuse("data-line", fault);
    const std::uint8_t ack = f.type == kEndOfFile ? kAckLastLine : kAckLine;
    // A line the host sends again because our answer got lost is answered
    // again but must not count, or move the sequence on, a second time.
    if (!lastLine_.empty() && line == lastLine_) {
        // Lines are compared unscrambled, so a resend under another key still matches. This must
        // come before the two checks below, because a resent end-of-file line would fail both.
        auto r = event("resend");
        r.add("sequence", f.sequence);
        report(r);
        return bootReply(ack, m.key, "data-line");
    }
    if (endOfFileSeen_) return refuse("data-line", "line after the end-of-file record");
    // A refused line leaves the expected number as it was, so the host can send a good line under
    // the same number.
    if (f.sequence != nextSequence_) return refuse("data-line", "sequence number " + std::to_string(f.sequence) +
                                                                   ", expected " + std::to_string(nextSequence_));
    // Stays zero in the report for every record that is not data.
    std::uint64_t written = 0;
    switch (f.type) {
        case kData: {
            const std::uint64_t at = static_cast<std::uint64_t>(addressBase_) + f.address;
            // The write is all or nothing, and returning here skips the bookkeeping below, so a
            // line that does not fit changes nothing.
            if (!flash_.write(at, f.data)) return refuse("data-line", "address beyond the flash");
            written = at;
            break;
        }
        case kSegmentBase:
            // The segment value counts in units of 16: data 10 00 gives the base 0x10000, and a
            // data line at 0x0020 then goes to 0x10020.
            addressBase_ = static_cast<std::uint32_t>(((static_cast<std::uint8_t>(f.data[0]) << 8) |
                                                       static_cast<std::uint8_t>(f.data[1])) << 4);
            break;
        case kLinearBase:
            // These are the upper 16 bits of the address: data 00 01 gives the base 0x10000. It
            // replaces any base set before, of either kind.
            addressBase_ = static_cast<std::uint32_t>(((static_cast<std::uint8_t>(f.data[0]) << 8) |
                                                       static_cast<std::uint8_t>(f.data[1])) << 16);
            break;
        case kEndOfFile:
            endOfFileSeen_ = true;
            break;
        default:
            break;  // a start address means nothing to a flash
    }
    // Only accepted lines get this far. The line is remembered before the answer goes out, so if
    // that answer is lost, the resend is recognised and not written twice.
    lastLine_ = line;
    ++nextSequence_;
    ++linesWritten_;
    auto w = event("line-written");
    w.add("sequence", f.sequence).add("type", f.type).add("address", written).add("count", f.count)
        .add("lines", linesWritten_);
    report(w);
    // Uses the key the line came with, not the advanced one that command replies use.
    bootReply(ack, m.key, "data-line");
}

}  // namespace vurn
