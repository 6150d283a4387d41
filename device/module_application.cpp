// The module's application: version and presence answers, events removal, and
// the responder for the ISP tool's second stage.
#include "vurn480_module.h"

namespace vurn {
namespace {

constexpr char kReady = 'R', kSame = 'S', kWritten = 'K', kError = 'E';
constexpr int kStepVersion = 9, kStepPresence = 10, kStepEvents = 31, kStepIsp = 35;

}  // namespace

void Vurn480Module::onVersionRequest() {
    auto e = event("frame");
    e.add("kind", "version-request");
    report(e);
    // The step is noted before the silence setting is looked at, so the host's step is noted even
    // when no version is sent.
    if (!noteHostStep(kStepVersion) || settings_.appSilent) return;
    reply("vz" + settings_.appVersion, "version");
}

void Vurn480Module::onPresenceRequest() {
    auto e = event("frame");
    e.add("kind", "presence-request").add("mode", mode_ == ModuleMode::Application ? "application" : "bootloader");
    report(e);
    // The result is kept rather than acted on at once: when it is false, the application still
    // switches to the bootloader and only the answer is withheld.
    const bool answer = noteHostStep(kStepPresence);
    if (mode_ == ModuleMode::Bootloader && !settings_.bootAnswersPresence) {
        refuse("presence-request", "bootloader answers boot frames only");
        return;
    }
    if (mode_ == ModuleMode::Application) enterMode(ModuleMode::Bootloader, "presence request");
    if (answer) reply("ist", "presence");
}

void Vurn480Module::onEventsRemoval() {
    auto e = event("frame");
    e.add("kind", "events-removal");
    report(e);
    if (!noteHostStep(kStepEvents)) return;
    auto removed = event("events-removed");
    removed.add("count", storedEvents_);
    report(removed);
    // Cleared only after the event has taken the count. A repeated command reports zero and gets
    // the same answer.
    storedEvents_ = 0;
    reply(eventsRemovalAnswer(), "events-removal");
}

void Vurn480Module::ispReply(char command, char status) {
    std::string r = "i";
    r.push_back(command);
    r.push_back(status);
    // Makes command, status and check add up to zero modulo 256; the leading 'i' is not covered.
    // For 'H' (0x48) and 'R' (0x52) the sum is 0x9A, so the check is 0x66.
    r.push_back(static_cast<char>(-(static_cast<std::uint8_t>(command) + static_cast<std::uint8_t>(status))));
    reply(r, "isp");
}

// Relies on MessageReader's cut: zero, 'I', command, length, payload, check. The message therefore
// has at least five bytes, and the payload is all but five of them.
void Vurn480Module::onIspRequest(const Message& m) {
    const char command = m.raw[2];
    const std::string payload = m.raw.substr(4, m.raw.size() - 5);
    unsigned sum = 0;
    // Covers everything from the command to the check byte. A hello with payload 01 00 sums to
    // 0x48 + 2 + 1 = 0x4B, so its check byte must be 0xB5.
    for (std::size_t i = 2; i < m.raw.size(); ++i) sum += static_cast<std::uint8_t>(m.raw[i]);
    const bool checkOk = (sum & 0xFF) == 0;
    auto e = event("frame");
    e.add("kind", std::string("isp-") + command).add("size", payload.size()).add("check", checkOk);
    report(e);
    if (!noteHostStep(kStepIsp)) return;
    if (!checkOk) {
        refuse("isp", "check byte");
        return;
    }
    // Reads two bytes, high one first, without a bounds check; both commands that use it test the
    // payload size beforehand.
    auto be16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>((static_cast<std::uint8_t>(payload[at]) << 8) |
                                          static_cast<std::uint8_t>(payload[at + 1]));
    };
    // Reports a result only when it differs from the last one, so repeated failures give one event
    // although each is still answered.
    auto conclude = [&](IspResult result) {
        if (ispResult_ == result) return;
        ispResult_ = result;
        auto r = event("isp");
        r.add("result", ispResultName(result));
        report(r);
    };
    switch (command) {
        case 'H':
            if (payload.size() != 2) {
                refuse("isp", "hello without a two-byte version");
                return;
            }
            if (!firstHelloNs_) firstHelloNs_ = curNs_;
            switch (settings_.ispOutcome) {
                case IspOutcome::NoCommunication:
                    // Returns without a reply, so the host hears nothing.
                    conclude(IspResult::NoCommunication);
                    return;
                case IspOutcome::SameVersion:
                    conclude(IspResult::SameVersion);
                    ispReply(command, kSame);
                    return;
                default:
                    // Every ready hello starts the transfer afresh and drops blocks from an
                    // earlier attempt. The ProgrammingError outcome also passes here and fails at
                    // its first block.
                    ispReady_ = true;
                    ispBlocks_.clear();
                    ispReply(command, kReady);
                    return;
            }
        case 'B':
            // The three bytes are a two-byte block number and at least one byte of data.
            if (!ispReady_ || payload.size() < 3 || settings_.ispOutcome == IspOutcome::ProgrammingError) {
                conclude(IspResult::ProgrammingError);
                ispReply(command, kError);
                return;
            }
            // Stored by number, so a block sent twice replaces itself and is not summed twice.
            ispBlocks_[be16(0)] = payload.substr(2);
            ispReply(command, kWritten);
            return;
        case 'F': {
            // The four bytes are the block count and the 16-bit sum of all block bytes. Block 0
            // with 01 02 and block 1 with 03 need the payload 00 02 00 06.
            bool good = ispReady_ && payload.size() == 4;
            if (good) {
                const std::uint16_t count = be16(0);
                unsigned total = 0;
                for (std::uint16_t i = 0; i < count && good; ++i) {
                    auto it = ispBlocks_.find(i);
                    good = it != ispBlocks_.end();
                    if (good)
                        for (unsigned char b : it->second) total += b;
                }
                // The loop proved that blocks 0 to count - 1 are present; the size test rules out
                // others with higher numbers.
                good = good && ispBlocks_.size() == count && (total & 0xFFFF) == be16(2);
            }
            conclude(good ? IspResult::Completed : IspResult::ProgrammingError);
            ispReply(command, good ? kWritten : kError);
            return;
        }
        default:
            return;
    }
}

}  // namespace vurn
