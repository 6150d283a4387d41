#include "window_actions.h"

#include "comm_port.h"
#include "run_report.h"
#include "step_codes.h"
#include "step_texts.h"
#include "wizard_bridge.h"

namespace vurn {

void nextPressed(WizardWindow& window, RunControl* engine) {
    StepModel& model = window.stepModel();
    switch (model.nextAction()) {
        case NextAction::ShowSelectPort:
            window.showStep(step::kSelectPort);
            break;
        case NextAction::StartRun: {
            // A port typed without taking it is taken (and tested) now.
            const std::string typed = window.typedPortName();
            if (model.portName().empty() && !typed.empty()) testPort(window, typed);
            // The user may have fixed the cause since (plugged the adapter
            // in, closed the other program): test again rather than insist
            // on choosing the same port anew.
            if (!model.portName().empty() && !model.portOpenable()) testPort(window, model.portName());
            if (const auto refusal = model.portRefusal()) {
                window.tell(*refusal);
                break;
            }
            window.showStep(step::kStarting);
            // A run that did not start (the port would not open, or the
            // last run's worker is still ending) has no worker to report
            // it, and the window would wait at step 7 for nothing.
            if (engine && !engine->startProc()) {
                window.showStep(step::kFailed);
                tellReason(window, engine->lastFailureReason());
            }
            break;
        }
        case NextAction::ShowIspReady:
            window.showStep(step::kIspReady);
            // One Next runs the stage: 34 alone would ask for a second press
            // that nothing on the screen explains.
            [[fallthrough]];
        case NextAction::StartIspStage:
            // After the events removal the run has ended without the ISP stage.
            // While a run still goes on (its removal timed out) the stage
            // follows by itself, and the engine refuses a second one.
            if (engine && engine->startIspStage()) window.showStep(step::kIspShown);
            break;
        case NextAction::None:
            break;
    }
}

void abortPressed(WizardWindow& window, RunControl* engine) {
    StepModel& model = window.stepModel();
    model.abortPressed();
    window.render({});
    switch (model.abortAction()) {
        case AbortAction::StartAgain:
            startAgain(window);
            break;
        case AbortAction::StartAgainWhenIdle:
            if (engine && engine->runActive()) window.tell(std::string(text::kIspStillRunning));
            else startAgain(window);
            break;
        case AbortAction::ResetSetup:
            startAgain(window);
            if (engine) {
                engine->setStep(step::kConnectWire);
                // A run started at step 7 must not stay marked as running, or
                // every later start is refused.
                engine->endProc();
            }
            break;
        case AbortAction::AskToAbort:
            confirmAbort(window, engine);
            break;
        case AbortAction::None:
            break;
    }
}

bool confirmAbort(WizardWindow& window, RunControl* engine) {
    if (!window.ask(std::string(text::kAbortQuestion), std::string(text::kWarning), true)) return false;
    StepModel& model = window.stepModel();
    // The run goes on while the question is open; one that has ended (or
    // failed) meanwhile has nothing left to abort, and must not be shown as
    // interrupted.
    if (!model.abortStillApplies()) return true;
    // The window can still show 30 while the engine is already past it.
    if (engine && !engine->breakProc()) {
        window.showStatusText(std::string(text::kRunFinishing));
        return true;
    }
    window.render(model.abortRun());
    window.showStatusText(engine ? engine->abortReason() : std::string());
    window.abortShown();
    return true;
}

bool closeRequested(WizardWindow& window, RunControl* engine) {
    // Closing mid-run would leave the module half programmed: the user gets
    // the Abort question, and the window closes only once the run is aborted.
    if (window.stepModel().closeNeedsAbort() && !confirmAbort(window, engine)) return false;
    // A run that goes on (the abort came too late, or nothing asked for one)
    // must not carry on once nobody sees it: ended here, it stops within a
    // poll. Only the ISP stage cannot be ended, and a program waiting for it
    // without a window would look like one that hangs.
    if (!engine || !engine->runActive() || engine->closeRun()) return true;
    window.showStatusText(std::string(text::kIspCannotInterrupt));
    return false;
}

void WizardWindow::resetTexts() { render(stepModel().resetTexts(packageVersion())); }

void WizardWindow::showProgress(std::int32_t percent) {
    stepModel().showProgress(percent);
    render({});
}

void WizardWindow::setIspPanel(const std::string& caption, PanelColour colour) {
    stepModel().setIspPanel(caption, colour);
    render({});
}

void showStart(WizardWindow& window, const std::string& packageNote, const std::string& packageWarning) {
    if (!packageNote.empty()) window.addLog(packageNote);
    window.resetTexts();
    window.tell(std::string(text::kStartMessage));
    if (!packageWarning.empty()) window.tell(packageWarning);
    window.showStep(step::kConnectWire);
    // Stays in view while the port is chosen; the run's start replaces it.
    if (!packageWarning.empty()) window.showStatusText(packageWarning);
}

void blinkTimerTick(WizardWindow& window) {
    switch (window.stepModel().tick()) {
        case TickAction::Blinked:
            window.render({});
            break;
        case TickAction::EventsRemoved:
            // Held while the message is open, so that it is shown once.
            window.holdBlinking(true);
            window.showStep(step::kFlashCompleted);
            window.tell(std::string(text::kEventsRemoved));
            window.holdBlinking(false);
            break;
        case TickAction::None:
            break;
    }
}

void startAgain(WizardWindow& window) {
    window.resetTexts();
    window.showStep(step::kConnectWire);
}

void testPort(WizardWindow& window, const std::string& name) {
    window.choosePort(name, true);
    window.addLog("Selected COM " + name);
    CommPort* comm = window.commPort();
    bool opened = false;
    if (comm) {
        comm->setDeviceName(name);
        opened = comm->Open();
    }
    const serialio::OpenFailure kind = comm ? comm->lastOpenFailure() : serialio::OpenFailure::Other;
    const std::string why = comm ? comm->lastOpenError() : std::string();
    if (comm) comm->Close();
    if (opened) {
        window.addLog("Opened COM " + name);
        window.showStatusText({});
        return;
    }
    // Saying "Opened" here would send whoever reads the log after the wrong cause.
    window.choosePort(name, false);
    window.addLog("! Bad open COM " + name);
    tellReason(window, portOpenReason(name, kind, why));
}

}  // namespace vurn
