/*
 * Turns engine step codes into the state a wizard window paints, and turns button presses and
 * timer ticks into actions the front end carries out. showStep normalises the code, greys the
 * panels other than the ISP one and hands over to applyRow, whose switch sets buttons, port box
 * and notes before a shared tail settles the clock and lights the panel. lastLit_ and
 * lastLitCaption_ outlive steps that light nothing, which lets steps 1 and 2 mark the right panel.
 * resetTexts must run before the first showStep(4), since panel captions start empty.
 */
#include "step_model.h"

#include <algorithm>

namespace vurn {

// There is no default branch, so a compiler that checks enum switches can point out a panel added
// without a caption. A value outside the enum gets an empty view.
std::string_view startCaption(PanelId panel) {
    switch (panel) {
        case PanelId::P_PolaczRS: return text::kConnectWire;
        case PanelId::P_WybierzCom: return text::kSelectPort;
        case PanelId::Pcmd5: return text::kFlashStarting;
        case PanelId::Pcmd5_Ident: return text::kIdentification;
        case PanelId::Pcmd5_MemCLR: return text::kMemoryErasing;
        case PanelId::Pcmd5_MemCLR_OK: return text::kMemoryErased;
        case PanelId::Pcmd5_ProgLn: return text::kFlashProgramming;
        case PanelId::PanelProgISP: return text::kIspProgramming;
        case PanelId::Pcmd6: return text::kDisconnectWire;
    }
    return {};
}

// Codes can share a panel, so going from 26 to 27 keeps the programming panel lit. Code 35 lights
// none, although 34 and 36 light the ISP panel.
std::optional<PanelId> panelOfStep(std::uint8_t code) {
    switch (code) {
        case step::kConnectWire: return PanelId::P_PolaczRS;
        case step::kSelectPort: return PanelId::P_WybierzCom;
        case step::kStarting: return PanelId::Pcmd5;
        case step::kAppVersion: return PanelId::Pcmd5_Ident;
        case step::kMemoryErase: return PanelId::Pcmd5_MemCLR;
        case step::kMemoryErased: return PanelId::Pcmd5_MemCLR_OK;
        case step::kProgrammingStart:
        case step::kProgramLine: return PanelId::Pcmd5_ProgLn;
        case step::kIspReady:
        case step::kIspShown: return PanelId::PanelProgISP;
        case step::kDisconnectWire: return PanelId::Pcmd6;
        default: return std::nullopt;
    }
}

// Codes 3 and 35 light no panel either and still get no line. These texts are independent of
// statusNote_, which is filled only at 31 and 33.
std::string_view stepNote(std::uint8_t code) {
    switch (code) {
        case step::kResetToApplication: return text::kResetting;
        case step::kRemoveEvents: return text::kEventsRemoving;
        case step::kEventsRemoved: return text::kEventsRemoved;
        case step::kFlashCompleted: return text::kFlashCompleted;
        default: return {};
    }
}

std::string_view panelStateText(PanelColour colour, PanelPlace place) {
    // The same colour reads differently on the current panel: Aqua there means work in progress,
    // while on a panel left behind it means completed.
    if (place == PanelPlace::Current) {
        switch (colour) {
            case PanelColour::Aqua: return text::kPanelInProgress;
            case PanelColour::Yellow: return text::kPanelCurrentInterrupted;
            case PanelColour::Red: return text::kPanelCurrentFailed;
            case PanelColour::Lime:
            case PanelColour::Grey: return text::kPanelCurrent;
        }
    }
    // Only the ISP panel keeps a colour once another step is shown: its result.
    switch (colour) {
        case PanelColour::Lime:
        case PanelColour::Aqua: return text::kPanelCompleted;
        case PanelColour::Yellow: return text::kPanelInterrupted;
        case PanelColour::Red: return text::kPanelFailed;
        case PanelColour::Grey: break;
    }
    return place == PanelPlace::Passed ? text::kPanelDone : text::kPanelNotReached;
}

// Only the button captions and the title are filled here; panel and window captions stay empty
// until resetTexts. Abort starts hidden to match step 3, the initial shown_.
StepModel::StepModel() {
    next_.caption = text::kNext;
    abort_.caption = text::kAbort;
    abort_.shown = false;
    applicationTitle_ = text::kApplicationTitle;
}

StepChange StepModel::showStep(std::uint8_t code) {
    // Every step change returns Next to its plain look. Abort keeps its highlight at 1 and 2, so a
    // repeated 2 does not disturb the blink.
    next_.highlighted = false;
    if (code != step::kInterrupted && code != step::kFailed) abort_.highlighted = false;
    // Normalising comes before the code is stored, so shown_ stays within 1 to 39: 0 acts as 3,
    // and 200 as 39.
    code = step::normalisedStep(code);
    shown_ = code;
    for (PanelId id : kPanelsTopDown)
        if (id != PanelId::PanelProgISP) panelRef(id).colour = PanelColour::Grey;
    // The ISP stage's result stays visible until the next Start again.
    if (code == step::kBlank) panelRef(PanelId::PanelProgISP).colour = PanelColour::Grey;
    return applyRow(code);
}

StepChange StepModel::applyRow(std::uint8_t code) {
    using Clock = StepChange::Clock;
    StepChange change;
    std::optional<PanelId> lit = panelOfStep(code);
    PanelColour colour = PanelColour::Aqua;
    const auto startAgainShown = [this] { abort_.caption = text::kStartAgain; };
    // Emptied at every step; only the rows for 33 and 34 can fill it again.
    nextHint_.clear();
    switch (code) {
        case step::kInterrupted:
        case step::kFailed:
            dropRunNotes();
            // panelOfStep has nothing for 1 and 2, so the panel comes from the last lit step.
            // After 27 and then 30, a 2 still marks the programming panel red.
            lit = lastLit_;
            colour = code == step::kInterrupted ? PanelColour::Yellow : PanelColour::Red;
            // The prefix goes in front of the caption as it was lit, so a
            // second 1 or 2 without a lit step between prefixes twice.
            if (lit)
                panelRef(*lit).caption =
                    std::string(code == step::kInterrupted ? text::kInterruptedPrefix : text::kErrorPrefix) +
                    lastLitCaption_;
            abort_.shown = true;
            startAgainShown();
            next_.enabled = false;
            change.clock = Clock::Stop;
            break;
        case step::kBlank:
            ispAwaitsNext_ = false;
            portName_.clear();
            abort_.shown = false;
            statusNote_.clear();
            reason_.clear();
            break;
        case step::kConnectWire:
            colour = PanelColour::Lime;
            // Reached without Start again too (No to the version question,
            // then No to the ISP stage): it looks like every other step 4.
            abort_.shown = false;
            portBoxEnabled_ = false;
            change.clock = Clock::Stop;
            change.fillPorts = true;
            change.clearElapsed = true;
            gaugeShown_ = false;
            next_.enabled = true;
            break;
        case step::kSelectPort:
            colour = PanelColour::Lime;
            next_.enabled = true;
            portBoxEnabled_ = true;
            break;
        case step::kStarting:
            ispAwaitsNext_ = false;
            next_.enabled = false;
            abort_.shown = true;
            portBoxEnabled_ = false;
            // A copy, because step 3 empties portName_; the status panel keeps the run's port
            // until the next step 7.
            statusPort_ = portName_;
            reason_.clear();
            break;
        case step::kAppVersion:
        case step::kMemoryErase:
            next_.enabled = false;
            change.clock = Clock::Start;
            break;
        case step::kMemoryErased:
        case step::kProgramLine:
            next_.enabled = false;
            break;
        case step::kProgrammingStart:
            gaugeShown_ = true;
            next_.enabled = false;
            break;
        case step::kResetToApplication:
        case step::kRemoveEvents:
            next_.enabled = false;
            change.clock = Clock::Stop;
            if (code == step::kRemoveEvents) statusNote_ = text::kEventsRemoving;
            break;
        case step::kEventsRemoved:
            // Remembered across steps: 33 and 34 show the hint only if 32 came first, and 3, 7 or
            // 36 withdraws it.
            ispAwaitsNext_ = true;
            dropRunNotes();
            break;
        case step::kFlashCompleted:
            startAgainShown();
            next_.enabled = true;
            change.clock = Clock::Stop;
            statusNote_ = text::kFlashCompleted;
            if (ispAwaitsNext_) nextHint_ = text::kNextRunsIsp;
            break;
        case step::kIspReady:
        case step::kIspShown:
            colour = PanelColour::Lime;
            startAgainShown();
            // Replaces a result text left by setIspPanel before the tail copies the caption, so a
            // later 1 or 2 prefixes the plain ISP caption.
            panelRef(PanelId::PanelProgISP).caption = text::kIspProgramming;
            // Next starts the ISP stage from 34; at 36 the stage is under way
            // or over, and an enabled Next would promise an action it has not.
            next_.enabled = code == step::kIspReady;
            if (code == step::kIspReady && ispAwaitsNext_) nextHint_ = text::kNextRunsIsp;
            // Under way: a later Start again has nothing to wait for.
            if (code == step::kIspShown) ispAwaitsNext_ = false;
            break;
        case step::kDisconnectWire:
            dropRunNotes();
            colour = PanelColour::Lime;
            startAgainShown();
            abort_.shown = true;
            next_.enabled = false;
            change.clock = Clock::Stop;
            break;
        // Codes without a row, such as 10 to 14, keep the buttons' enabled state, the clock and
        // the notes of the step before.
        default:
            break;
    }
    // The rows only request a clock action; it is settled here against clockRunning_. Step 9
    // yields Start, the following 21 yields Keep, and a run that skips 9 starts its clock at 21.
    if (change.clock == Clock::Start) {
        // Started once per run: erasing must not restart what identification began.
        if (clockRunning_) change.clock = Clock::Keep;
        clockRunning_ = true;
    } else if (change.clock == Clock::Stop) {
        clockRunning_ = false;
    }
    // The caption is copied after the switch, so at 1 and 2 it already holds the prefix. With
    // "Memory erasing" lit, a 1 stores "Interrupted ! Memory erasing".
    if (lit) {
        panelRef(*lit).colour = colour;
        lastLit_ = lit;
        lastLitCaption_ = panelRef(*lit).caption;
    }
    return change;
}

// Compares by text, so any other reason, such as why a run failed, survives the change to step 2.
void StepModel::dropRunNotes() {
    if (reason_ == text::kRunFinishing || reason_ == text::kIspCannotInterrupt) reason_.clear();
}

std::optional<PanelId> StepModel::currentPanel() const {
    if (shown_ == step::kInterrupted || shown_ == step::kFailed) return lastLit_;
    return panelOfStep(shown_);
}

PanelPlace StepModel::panelPlace(PanelId id) const {
    const std::optional<PanelId> current = currentPanel();
    if (current == id) return PanelPlace::Current;
    // At 3 the last lit panel belongs to the run before Start again.
    if (!lastLit_ || shown_ == step::kBlank) return PanelPlace::Ahead;
    // PanelId values rise from top to bottom, so a smaller one stands higher. At 30 after 27
    // nothing is current, which makes the programming panel itself Passed and the ISP panel Ahead.
    return id < *lastLit_ || (id == *lastLit_ && !current) ? PanelPlace::Passed : PanelPlace::Ahead;
}

std::string StepModel::shownCaption() const {
    if (shown_ == step::kInterrupted || shown_ == step::kFailed) {
        // applyRow has already put the prefix on this panel; adding it here would double it.
        if (lastLit_) return panel(*lastLit_).caption;
        return std::string(shown_ == step::kInterrupted ? text::kInterruptedPrefix : text::kErrorPrefix);
    }
    const std::optional<PanelId> lit = panelOfStep(shown_);
    return lit ? panel(*lit).caption : std::string();
}

// The captions must be restored before the next showStep(4), which copies the first panel's
// caption into lastLitCaption_; a leftover prefix would be stored with it. lastLit_ is not reset,
// which is why panelPlace treats step 3 separately.
StepChange StepModel::resetTexts(std::string_view version) {
    StepChange change = showStep(step::kBlank);
    for (PanelId id : kPanelsTopDown) panelRef(id).caption = startCaption(id);
    next_.caption = text::kNext;
    abort_.caption = text::kAbort;
    windowCaption_ = text::windowCaption(version);
    applicationTitle_ = text::kApplicationTitle;
    change.clearPortBox = true;
    return change;
}

// Caption and title show the percentage as given, while the gauge is held to its range: 130 reads
// "130%" with the gauge at 100. lastLitCaption_ is untouched, so an abort prefixes the caption as
// of the last lit step, not the newest percentage.
void StepModel::showProgress(std::int32_t percent) {
    panelRef(PanelId::Pcmd5_ProgLn).caption = text::flashProgressCaption(percent);
    gaugeValue_ = std::clamp(percent, 0, 100);
    applicationTitle_ = text::flashProgressTitle(percent);
}

// Call it after showStep(36), which would otherwise overwrite both caption and colour with the
// plain lime look.
void StepModel::setIspPanel(std::string caption, PanelColour colour) {
    PanelView& isp = panelRef(PanelId::PanelProgISP);
    isp.caption = std::move(caption);
    isp.colour = colour;
}

void StepModel::choosePort(std::string name, bool openable) {
    portName_ = std::move(name);
    portOpenable_ = openable;
}

std::optional<std::string> StepModel::portRefusal() const {
    // The name is tested first because step 3 clears portName_ but leaves portOpenable_ as it was.
    if (portName_.empty()) return std::string(text::kPortNotSelected);
    if (!portOpenable_) return text::portOpenError(portName_);
    return std::nullopt;
}

NextAction StepModel::nextAction() const {
    switch (shown_) {
        case step::kConnectWire: return NextAction::ShowSelectPort;
        case step::kSelectPort: return NextAction::StartRun;
        case step::kFlashCompleted: return NextAction::ShowIspReady;
        case step::kIspReady: return NextAction::StartIspStage;
        default: return NextAction::None;
    }
}

// The step ranges do not overlap, so the order of these tests does not affect the answer. Codes 3,
// 31, 37 and 38 match none of them and give None.
AbortAction StepModel::abortAction() const {
    if (step::isEndStep(shown_)) return AbortAction::StartAgain;
    // Resetting the window under a run that is still heading for (or in) the
    // ISP stage would have its result land on a fresh wizard.
    if (step::isAfterProgrammingStep(shown_)) return AbortAction::StartAgainWhenIdle;
    if (step::isSetupStep(shown_)) return AbortAction::ResetSetup;
    if (step::isProgrammingStep(shown_)) return AbortAction::AskToAbort;
    return AbortAction::None;
}

// Records the abort in the model only; stopping the engine's run is up to the caller.
StepChange StepModel::abortRun() { return showStep(step::kInterrupted); }

TickAction StepModel::tick() {
    switch (shown_) {
        // The rows for 1 and 7 disable Next, so within this group the blink appears at 4, 6, 33
        // and 34.
        case step::kInterrupted:
        case step::kConnectWire:
        case step::kSelectPort:
        case step::kStarting:
        case step::kFlashCompleted:
        case step::kIspReady:
            // A disabled Next has nothing to offer and must not draw the eye.
            if (!next_.enabled) return TickAction::None;
            next_.highlighted = !next_.highlighted;
            return TickAction::Blinked;
        case step::kFailed:
            abort_.highlighted = !abort_.highlighted;
            return TickAction::Blinked;
        // The model does not advance by itself: each tick at 32 gives this answer again until the
        // front end calls showStep(33).
        case step::kEventsRemoved: return TickAction::EventsRemoved;
        default: return TickAction::None;
    }
}

}  // namespace vurn
