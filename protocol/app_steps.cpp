// The steps that talk to the module's application, before and after the
// bootloader's work.
#include "UDataMod.h"
#include "app_messages.h"
#include "boot_version_reply.h"
#include "hexcodec.h"
#include "step_codes.h"
#include "version_check.h"

namespace vurn {

void TDataMod::getVersionAppli() {
    state_.eventsToRemove = false;
    const std::string received = receivedBytes();
    const auto at = received.find(kVersionReplyTag);
    if (at != std::string::npos && received.size() - at - kVersionReplyTag.size() >= kVersionReplyDigits) {
        const TFirmInfo package = packageInfo_();
        const std::string digits = received.substr(at + kVersionReplyTag.size(), kVersionReplyDigits);
        const auto device = parseVersionDigits(digits);
        const auto packageVersion = packageVersionNumber(package.Version);
        if (device) {
            state_.moduleVersionDigits = digits;
            noteModuleVersion(digits);
        }
        if (device && packageVersion) {
            const bool newer = packageIsNewer(*packageVersion, package, *device);
            state_.eventsToRemove = eventsMustBeRemoved(*packageVersion, *device);
            state_.confirmText = confirmationText(newer, state_.eventsToRemove, versionText(package));
            setStep(step::kConfirm);
            return;
        }
        // Nothing can be compared: go on as if the module had not answered.
        if (!badVersionLogged_) {
            badVersionLogged_ = true;
            wizard_.addLog("getVersionAppli(): version not decimal, reply ignored");
        }
    }
    if (checkTimeout(5000, 500, versionRequired_ ? step::kFailed : step::kPresence)) return;
    wizard_.addLog("getVersionAppli(): Ask about version ");
    state_.lastSend = clock_.tickNow();
    sendFrame(kVersionRequest);
    clock_.sleepMs(100);
}

void TDataMod::checkPresence() {
    const std::string received = receivedBytes();
    if (replyMatches(kPresenceAnswer, received, static_cast<std::int32_t>(received.size()))) {
        setStep(step::kPresenceAnswered);
        return;
    }
    if (state_.frameKey < 0) {
        // Nothing asked of a bootloader in this step yet.
        forgetBootVersionRequests();
        probedLast_ = false;
    } else {
        // A module cut off while it was being programmed stays in its
        // bootloader, which answers boot frames only: its version reply is
        // the presence answer. Its version is unknown, so nothing is asked.
        if (anyBootVersionReplyReady(received, bootVersionKeys_)) {
            wizard_.addLog("checkPresence(): the bootloader answers; the module was left in its bootloader, "
                           "programming goes on");
            setStep(step::kPresenceAnswered);
            return;
        }
    }
    if (checkTimeout(20000, 500, step::kFailed)) return;
    const std::uint32_t now = clock_.tickNow();
    // An application answers at once, so a bootloader is asked only after a
    // presence request has gone unanswered, and then every other send.
    const bool probe = !probedLast_ && ticksSince(state_.stepStart, now) >= kPresenceUnansweredMs;
    state_.lastSend = now;
    if (probe) {
        const std::string frame = newBootVersionRequest();
        wizard_.addLog("checkPresence(): no answer; asking a bootloader about version ");
        sendFrame(frame);
    } else {
        sendFrame(kPresenceRequest);
    }
    probedLast_ = probe;
    clock_.sleepMs(100);
}

void TDataMod::removeEvents() {
    if (receivedBytes().find(kEventsRemovalAnswer) != std::string::npos) {
        state_.eventsToRemove = false;
        setStep(step::kEventsRemoved);
        return;
    }
    if (checkTimeout(20000, 5000, step::kFlashCompleted)) {
        if (state_.curStep == step::kFlashCompleted) state_.eventsNotRemoved = true;
        return;
    }
    state_.lastSend = clock_.tickNow();
    state_.expectedReply = kEventsRemovalAnswer;
    wizard_.addLog("resetBootLanmIWejscieWAppli(): wOczek " + hexDump(kEventsRemovalAnswer));
    sendFrame(kEventsRemovalCommand);
}

}  // namespace vurn
