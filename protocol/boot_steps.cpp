// The steps that talk to the module's bootloader.
#include <string>

#include "UDataMod.h"
#include "boot_frames.h"
#include "boot_version_reply.h"
#include "hexcodec.h"
#include "step_codes.h"

namespace vurn {

bool TDataMod::ownFrameAnswered() const {
    // Until this step has sent its own frame, expectedReply still holds the
    // previous step's pattern: a late copy of that reply must not count as
    // this step's answer (a reset would be skipped).
    if (state_.frameKey < 0) return false;
    const std::string received = receivedBytes();
    return replyMatches(state_.expectedReply, received, static_cast<std::int32_t>(received.size()));
}

bool TDataMod::runAckStep(const AckStep& step) {
    if (ownFrameAnswered()) {
        setStep(step.nextStep);
        return false;
    }
    const std::uint8_t before = state_.curStep;
    if (checkTimeout(step.limitMs, step.intervalMs, step.stepOnLimit)) return state_.curStep != before;
    if (step.freshKeyEverySend) state_.frameKey = -1;
    const std::string frame = buildBootFrame(step.templ, step.replyCommand);
    state_.lastSend = clock_.tickNow();
    wizard_.addLog(step.logText + hexDump(state_.expectedReply));
    if (step.resetReceivedOnSend) resetReceived();
    sendFrame(frame);
    return false;
}

void TDataMod::czyszczeniePamieci() {
    // A package cut short after its header loads with no data lines; erasing
    // for it would leave the module empty behind a run that reports success.
    if (lines_.empty()) {
        wizard_.addLog("czyszczeniePamieci(): the package holds no data lines; nothing erased");
        failRun(RunFailure::Internal);
        return;
    }
    runAckStep({kEraseTemplate, kEraseReply, step::kMemoryErased, 120000, 60000, step::kFailed, "czyszczeniePamieci(): wOczek ", false, true});
}

void TDataMod::procZaproszeniWprog() {
    runAckStep({kInvitationTemplate, kInvitationReply, step::kProgramLine, 10000, 1000, step::kFailed, "procZaproszeniWprog(): wOczek ", true,
                true});
}

void TDataMod::resetBootLanmIWejscieWAppli() {
    // Its time limit leads on to step 31 as its answer does; only this tells
    // the two apart afterwards.
    if (runAckStep({kResetTemplate, kResetReply, step::kRemoveEvents, 10000, 2000, step::kRemoveEvents, "resetBootLanmIWejscieWAppli(): wOczek ", false,
                    false}))
        state_.resetNotAcknowledged = true;
}

std::string TDataMod::newBootVersionRequest() {
    std::uint16_t replyKey = 0;
    const std::string frame = commandFrame(kBootVersionTemplate, drawFrameKey(), replyKey);
    state_.frameKey = replyKey;
    // Enough to cover every request of the presence check and of this step.
    constexpr std::size_t kKeysKept = 64;
    if (bootVersionKeys_.size() == kKeysKept) bootVersionKeys_.erase(bootVersionKeys_.begin());
    bootVersionKeys_.push_back(replyKey);
    lateRepliesLogged_ = 0;
    return frame;
}

void TDataMod::forgetBootVersionRequests() {
    bootVersionKeys_.clear();
    lateRepliesLogged_ = 0;
}

void TDataMod::czytajWersjeBoota() {
    // Until this step has asked, whatever arrives answers an earlier question.
    if (state_.frameKey >= 0) {
        const BootVersionVerdict verdict = readBootVersionReplies(receivedBytes(), bootVersionKeys_);
        if (verdict.lateReplies > lateRepliesLogged_) {
            lateRepliesLogged_ = verdict.lateReplies;
            wizard_.addLog("czytajWersjeBoota(): a late answer to an earlier request; waiting for the latest");
        }
        if (verdict.reading != BootVersionReading::NotYet) {
            switchLine(cbr57600, true);
            if (verdict.reading == BootVersionReading::Accepted) {
                setStep(step::kMemoryErase);
            } else {
                refusedStatus_ = verdict.status;
                failRun(RunFailure::Refused);
            }
            return;
        }
    }
    if (checkTimeout(10000, 1000, step::kFailed)) return;
    const std::string frame = newBootVersionRequest();
    state_.lastSend = clock_.tickNow();
    resetReceived();
    wizard_.addLog("czytajWersjeBoota(): Ask about version ");
    sendFrame(frame);
}

namespace {

// Nearest whole per cent, exactly halfway going to the even neighbour.
std::int32_t roundedPercent(std::int32_t index, std::size_t count) {
    if (count == 0) return 0;
    const auto n = static_cast<long long>(count);
    const long long scaled = static_cast<long long>(index) * 100;
    long long q = scaled / n;
    const long long twice = 2 * (scaled % n);
    if (twice > n || (twice == n && q % 2 != 0)) ++q;
    return static_cast<std::int32_t>(q);
}

}  // namespace

void TDataMod::progLn() {
    const std::size_t count = lines_.size();
    state_.progress = roundedPercent(state_.lineIndex, count);
    if (ownFrameAnswered()) {
        if (state_.lastLine) {
            setStep(step::kResetToApplication);
            return;
        }
        ++state_.lineIndex;
        setStep(step::kLineAcknowledged);
        restartTimers();
    }
    if (state_.lineIndex < 0 || static_cast<std::size_t>(state_.lineIndex) >= count) {
        setStep(step::kResetToApplication);
        return;
    }
    if (checkTimeout(10000, 1000, step::kFailed)) return;
    state_.lastLine = false;
    std::string frame;
    if (state_.frameKey >= 0) {
        frame = state_.lastFrame;
    } else {
        const TLDane& line = lines_[static_cast<std::size_t>(state_.lineIndex)];
        state_.frameKey = line.Key;
        frame = dataLineFrame(line.Key, line.Line);
        state_.lastFrame = frame;
        std::uint8_t reply = kLineReply;
        if (static_cast<std::size_t>(state_.lineIndex) == count - 1) {
            state_.lastLine = true;
            reply = kLastLineReply;
        }
        state_.expectedReply = replyPattern(reply, line.Key);
    }
    state_.lastSend = clock_.tickNow();
    wizard_.addLog("progLn(): wOczek " + hexDump(state_.expectedReply));
    sendFrame(frame);
}

}  // namespace vurn
