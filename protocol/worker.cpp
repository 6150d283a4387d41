#include "worker.h"

#include <exception>
#include <string>

#include "UDataMod.h"
#include "caught_failure.h"
#include "step_codes.h"
#include "engine_texts.h"
#include "version_check.h"

namespace vurn {

TMyThr::TMyThr(TDataMod& mod, WizardBridge& wizard, Clock& clock) : mod_(mod), wizard_(wizard), clock_(clock) {}

TMyThr::~TMyThr() { join(); }

void TMyThr::start() {
    finished_ = false;
    thread_ = std::thread([this] { Execute(); });
}

void TMyThr::join() {
    if (thread_.joinable()) thread_.join();
}

void TMyThr::Execute() {
    try {
        while (poll()) {
        }
    } catch (...) {
        // A bridge that fails while the run is being failed already: nothing
        // more can be shown, but the run must not stay marked as running.
        reportCaughtFailure("the worker stopped: the wizard failed to take a step");
        mod_.endProc();
    }
    finished_ = true;
    if (mod_.onWorkerFinished_) {
        try {
            mod_.onWorkerFinished_();
        } catch (...) {
            reportCaughtFailure("the front end failed to take the end of a run");
        }
    }
}

bool TMyThr::poll() {
    // A poll that moved the step is followed at once, since the new step
    // usually has work to do.
    if (pollAtOnce_)
        pollAtOnce_ = false;
    else
        waitForNextLook();
    const std::uint8_t before = mod_.getStep();
    std::uint8_t code = 0;
    try {
        code = mod_.dispatch();
    } catch (const std::exception& e) {
        failRun(e.what());
        return false;
    } catch (...) {
        failRun("unknown failure");
        return false;
    }
    // A run ended from outside (the user's abort) has been left behind by the
    // wizard: what its last poll found must not reach the window any more.
    if (code != lastStep_ && !mod_.state_.runEnded) {
        bool recordStep = true;
        actOnStep(code, recordStep);
        if (recordStep) lastStep_ = code;
    }
    pollAtOnce_ = mod_.getStep() != before;
    return !mod_.state_.runEnded;
}

void TMyThr::waitForNextLook() {
    // Between received bytes (and the end of the run or a hang-up, which
    // raise the same signal) only the step's own timers can change what a
    // poll does, so the worker sleeps until the first of them is due, at the
    // very tick a fixed rhythm would first have noticed it. A step without a
    // timer keeps the poll interval.
    const auto due = fixedRhythm_ ? std::nullopt : mod_.nextLookTick();
    if (due)
        clock_.waitUntil(*due, mod_.wake());
    else
        clock_.waitMs(sleepInterval_, mod_.wake());
}

void TMyThr::failRun(const std::string& reason) {
    mod_.failRun(RunFailure::Internal);
    wizard_.addLog("dispatch(): " + reason);
    mirrorStep(step::kFailed);
    tellReason(wizard_, failureReason(mod_.runReport()));
    mod_.endProc();
}

void TMyThr::actOnStep(std::uint8_t code, bool& recordStep) {
    switch (code & 0x7F) {
        case step::kFailed:
            mirrorStep(code);
            tellReason(wizard_, failureReason(mod_.runReport()));
            mod_.endProc();
            break;
        case step::kAppVersion:
        case step::kMemoryErase:
        case step::kMemoryErased: mirrorStep(code); break;
        case step::kConfirm: askConfirmation(); break;
        case step::kProgrammingStart:
            sleepInterval_ = kProgrammingPollMs;
            mirrorStep(code);
            break;
        case step::kProgramLine:
            if (!step27Shown_) mirrorStep(code);
            step27Shown_ = true;
            break;
        case step::kLineAcknowledged:
            if (mod_.state_.progress != lastProgress_) showProgress();
            lastProgress_ = mod_.state_.progress;
            break;
        case step::kResetToApplication:
            mod_.state_.progress = 100;
            showProgress();
            mirrorStep(code);
            break;
        case step::kRemoveEvents:
            if (!mod_.state_.eventsToRemove) {
                mod_.setStep(step::kFlashCompleted);
                recordStep = false;
            } else {
                wizard_.showStep(step::kRemoveEvents);
            }
            break;
        case step::kEventsRemoved:
            wizard_.showStep(step::kEventsRemoved);
            // The run has done all it will do; ending it lets a new run start.
            mod_.endProc();
            break;
        case step::kFlashCompleted:
            wizard_.showStep(step::kFlashCompleted);
            if (mod_.state_.eventsNotRemoved) tellReason(wizard_, eventsNotRemovedReason());
            clock_.sleepMs(500);
            wizard_.showStep(step::kIspReady);
            break;
        case step::kIspShown: mod_.endProc(); break;
        default: break;
    }
}

void TMyThr::mirrorStep(std::uint8_t code) { wizard_.showStep(code); }

void TMyThr::showProgress() { wizard_.showProgress(mod_.state_.progress); }

void TMyThr::askConfirmation() {
    if (mod_.state_.confirmText.empty()) return;
    // The question names the package's version only; the module's stands
    // beside it while the user decides, and goes with the answer.
    const auto device = parseVersionDigits(mod_.state_.moduleVersionDigits);
    if (device) wizard_.showStatusText(moduleFirmwareNote(*device, mod_.packageInfo_()));
    if (wizard_.askYesNo(mod_.state_.confirmText, std::string(text::kWarning))) {
        mod_.setStep(step::kPresence);
    } else if (wizard_.shownStep() == step::kAppVersion) {
        if (wizard_.askYesNo(std::string(text::kProgrammingIspQuestion), std::string(text::kWarning))) {
            mod_.setStep(step::kIspStage);
            wizard_.showStep(step::kIspShown);
        } else {
            wizard_.showStep(step::kConnectWire);
            mod_.breakProc();
            wizard_.showStep(step::kConnectWire);
        }
    } else {
        // The wizard has left the run behind (it no longer shows step 9): the
        // engine would wait at 14 for good and refuse every later start.
        wizard_.showStep(step::kConnectWire);
        mod_.breakProc();
    }
    if (device) wizard_.showStatusText({});
    mod_.state_.confirmText.clear();
}

}  // namespace vurn
