#pragma once
// What the wizard shows for each step, held without any window: which panel
// is lit in which colour with which caption, the state of Next and Abort /
// Start again, the status texts, the clock and the blinking, and what each
// button does at the step shown. A window (Qt, Win32) or the command line
// keeps one StepModel, tells it what happened, and paints what it holds;
// the front ends hold no step rules of their own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "panel_colour.h"
#include "step_codes.h"
#include "step_texts.h"

namespace vurn {

// The step panels, top to bottom, named after the window's controls.
enum class PanelId : std::uint8_t {
    P_PolaczRS,
    P_WybierzCom,
    Pcmd5,
    Pcmd5_Ident,
    Pcmd5_MemCLR,
    Pcmd5_MemCLR_OK,
    Pcmd5_ProgLn,
    PanelProgISP,
    Pcmd6,
};
inline constexpr std::size_t kPanelCount = 9;
inline constexpr std::array<PanelId, kPanelCount> kPanelsTopDown{
    PanelId::P_PolaczRS,      PanelId::P_WybierzCom, PanelId::Pcmd5,        PanelId::Pcmd5_Ident, PanelId::Pcmd5_MemCLR,
    PanelId::Pcmd5_MemCLR_OK, PanelId::Pcmd5_ProgLn, PanelId::PanelProgISP, PanelId::Pcmd6,
};

// The caption a panel starts with (after resetTexts).
std::string_view startCaption(PanelId panel);
// The panel a step lights, if it lights one of its own (1 and 2 light the
// last lit panel again; 3, 30 to 33 light none).
std::optional<PanelId> panelOfStep(std::uint8_t code);
// The line a text front end prints for a step that lights no panel; empty
// for the rest.
std::string_view stepNote(std::uint8_t code);

// Where a panel stands against the step shown.
enum class PanelPlace : std::uint8_t {
    Current,  // the step shown lit it (at 1 and 2: the panel they mark)
    Passed,   // above the panel lit last, or that panel once a step without one followed
    Ahead,    // below it, or every panel while nothing has been lit
};

// A panel's state in a few words (text::kPanel...), for a screen reader
// beside the colour: the panel's colour and where it stands.
std::string_view panelStateText(PanelColour colour, PanelPlace place);

struct PanelView {
    std::string caption;
    PanelColour colour = PanelColour::Grey;
};

struct ButtonView {
    std::string caption;
    bool shown = true;
    bool enabled = true;
    // Blinking: bold, in the button's blink colour (kNextBlink, kAbortBlink);
    // false is the style's own look.
    bool highlighted = false;
};

// The one-off actions of a change that the model cannot carry out itself.
struct StepChange {
    bool fillPorts = false;     // read the port list anew; the port box then shows kNoPortText
    bool clearPortBox = false;  // the port box shows kNoPortText
    bool clearElapsed = false;  // empty the elapsed-time text
    enum class Clock : std::uint8_t { Keep, Start, Stop } clock = Clock::Keep;
};

// What Next does at the step shown.
enum class NextAction : std::uint8_t {
    None,
    ShowSelectPort,  // 4: showStep(6)
    StartRun,        // 6: check the port (portRefusal), then showStep(7) and start the run
    ShowIspReady,    // 33: showStep(34), then as StartIspStage: one Next runs the stage
    StartIspStage,   // 34: start the ISP stage the run left out; showStep(36) when it starts
};

// What Abort / Start again does at the step shown.
enum class AbortAction : std::uint8_t {
    None,
    StartAgain,          // 1, 2, 39: resetTexts, showStep(4)
    StartAgainWhenIdle,  // 32 to 36: as StartAgain once the run has ended; while it goes on, kIspStillRunning
    ResetSetup,          // 4 to 7: resetTexts, showStep(4), the engine back to step 4 and its run ended
    AskToAbort,          // 8 to 30: kAbortQuestion (No by default); Yes: abortRun
};

// What a tick of the one-second blink timer does at the step shown.
enum class TickAction : std::uint8_t {
    None,
    Blinked,        // Next or Abort changed its look
    EventsRemoved,  // 32: stop the timer, showStep(33), message kEventsRemoved, start the timer again
};

class StepModel {
public:
    StepModel();

    // The step shown: 3 from creation on.
    std::uint8_t shownStep() const { return shown_; }

    // Turns a step code into what the window shows.
    StepChange showStep(std::uint8_t code);
    // Step 3, then every text at its starting value; `version` is the
    // package's, for the window caption.
    StepChange resetTexts(std::string_view version);
    // The flash programming percentage: the programming panel's caption, the
    // gauge and the application title.
    void showProgress(std::int32_t percent);
    // The ISP stage's result on its panel.
    void setIspPanel(std::string caption, PanelColour colour);
    // Why something failed and what to do next; empty hides it.
    void setReason(std::string reason) { reason_ = std::move(reason); }

    // The port test's result: `name` empty when no entry is chosen.
    void choosePort(std::string name, bool openable);
    // Forgets the chosen port (the user is typing another).
    void forgetPort() { choosePort({}, false); }
    const std::string& portName() const { return portName_; }
    bool portOpenable() const { return portOpenable_; }
    // At step 6, why Next cannot start a run with the chosen port (the
    // message to show), or nothing when it can.
    std::optional<std::string> portRefusal() const;

    NextAction nextAction() const;
    AbortAction abortAction() const;
    // After Abort was confirmed: true when the step shown still lets a run be
    // aborted (the run may have ended while the question was open).
    bool abortStillApplies() const { return step::isProgrammingStep(shown_); }
    // The abort was carried out: step 1 with Start again.
    StepChange abortRun();
    // Closing the window needs the abort question first.
    bool closeNeedsAbort() const { return step::isProgrammingStep(shown_); }
    // Pressing Abort / Start again takes its blink off before anything else.
    void abortPressed() { abort_.highlighted = false; }

    // The blink timer's tick.
    TickAction tick();

    // The clock as the last change left it; its start time is the front end's.
    bool clockRunning() const { return clockRunning_; }

    const PanelView& panel(PanelId id) const { return panels_[static_cast<std::size_t>(id)]; }
    // Where a panel stands against the step shown, and its state in words.
    PanelPlace panelPlace(PanelId id) const;
    std::string_view panelStateText(PanelId id) const { return vurn::panelStateText(panel(id).colour, panelPlace(id)); }
    // The panel of the step shown, if it lights one (1 and 2: the one they mark).
    std::optional<PanelId> currentPanel() const;
    // The caption the step shown put on its panel, for a front end that
    // prints a line per step: at 1 and 2 the marked last lit caption (the
    // mark alone before any panel was lit); empty at a step that lights none.
    std::string shownCaption() const;
    std::optional<PanelId> lastLitPanel() const { return lastLit_; }
    const std::string& lastLitCaption() const { return lastLitCaption_; }
    const ButtonView& next() const { return next_; }
    const ButtonView& abort() const { return abort_; }
    bool portBoxEnabled() const { return portBoxEnabled_; }
    bool gaugeShown() const { return gaugeShown_; }
    // 0 to 100.
    int gaugeValue() const { return gaugeValue_; }
    const std::string& windowCaption() const { return windowCaption_; }
    const std::string& applicationTitle() const { return applicationTitle_; }
    // The first status panel: the port of the run, from step 7 on.
    const std::string& statusPort() const { return statusPort_; }
    // The note of a step that lights no panel (31, 33); empty when none.
    const std::string& statusNote() const { return statusNote_; }
    const std::string& reason() const { return reason_; }
    // What Next does where the panels alone do not tell it (kNextRunsIsp at
    // 33 and 34 after the events were removed); empty elsewhere.
    const std::string& nextHint() const { return nextHint_; }

private:
    PanelView& panelRef(PanelId id) { return panels_[static_cast<std::size_t>(id)]; }
    StepChange applyRow(std::uint8_t code);
    // The run has ended: the texts that said it could not be stopped
    // (kRunFinishing, kIspCannotInterrupt) no longer hold.
    void dropRunNotes();

    std::uint8_t shown_ = step::kBlank;
    std::array<PanelView, kPanelCount> panels_;
    std::optional<PanelId> lastLit_;
    std::string lastLitCaption_;
    ButtonView next_;
    ButtonView abort_;
    bool portBoxEnabled_ = false;
    bool gaugeShown_ = false;
    int gaugeValue_ = 0;
    bool clockRunning_ = false;
    std::string portName_;
    bool portOpenable_ = false;
    std::string windowCaption_;
    std::string applicationTitle_;
    std::string statusPort_;
    std::string statusNote_;
    std::string reason_;
    std::string nextHint_;
    // The run ended at 32: its ISP stage waits for Next.
    bool ispAwaitsNext_ = false;
};

}  // namespace vurn
