#pragma once
// What a wizard window does when Next or Abort is pressed: the step model
// says which action the shown step calls for, and this carries it out through
// the engine and the window's message boxes. Every window toolkit forwards its
// button clicks here, so the engine calls around each action are written once.
#include <cstdint>
#include <string>

#include "run_control.h"
#include "step_model.h"

namespace vurn {

class CommPort;

// The few things the actions need of a window, and what every window does
// the same way with its step model.
class WizardWindow {
public:
    virtual ~WizardWindow() = default;
    virtual StepModel& stepModel() = 0;
    virtual void showStep(std::uint8_t code) = 0;
    // Paints what the model holds, then carries out the change's one-off
    // actions.
    virtual void render(const StepChange& change) = 0;
    // The loaded package's version, for the window caption.
    virtual std::string packageVersion() const = 0;
    // Stops (true) or restarts the one-second blink timer.
    virtual void holdBlinking(bool hold) = 0;
    // Takes `name` as the chosen port, openable or not, and shows it so.
    virtual void choosePort(const std::string& name, bool openable) = 0;
    // The port the port box tests; null while the window has none.
    virtual CommPort* commPort() = 0;
    // What the user typed into the port box without taking it; "" for none.
    virtual std::string typedPortName() const = 0;
    // A modal information box.
    virtual void tell(const std::string& text) = 0;
    // A modal Yes/No question; true for Yes.
    virtual bool ask(const std::string& text, const std::string& caption, bool defaultNo) = 0;
    virtual void showStatusText(const std::string& text) = 0;
    virtual void addLog(const std::string& line) = 0;
    // An abort changed the shown step without going through showStep.
    virtual void abortShown() = 0;

    // Every panel back to its first caption and colour, the caption with the
    // package's version.
    void resetTexts();
    // Flash programming percentage: the programming panel, the gauge and the
    // application title.
    void showProgress(std::int32_t percent);
    void setIspPanel(const std::string& caption, PanelColour colour);
};

// The window's first moments once it is up: the log's note on the package,
// the texts, the start message, the package warning if there is one (also
// left as the status text), then step 4.
void showStart(WizardWindow& window, const std::string& packageNote, const std::string& packageWarning = {});
// The one-second blink timer: a blink, or the message that the events were
// removed (shown once, the timer held while it is open).
void blinkTimerTick(WizardWindow& window);

// `engine` is null while the window has none (a package that did not load).
void nextPressed(WizardWindow& window, RunControl* engine);
void abortPressed(WizardWindow& window, RunControl* engine);
// The Abort question, and the abort when the answer is Yes. False when the
// user said No; true otherwise, also when there was nothing left to abort.
bool confirmAbort(WizardWindow& window, RunControl* engine);
void startAgain(WizardWindow& window);
// A request to close the window, in whatever state: true when the window may
// go, with no run left to wait for beyond its current poll. Mid-programming
// the user is asked as for Abort; a run past programming is ended there,
// before its ISP stage; a running ISP stage keeps the window, which says why.
bool closeRequested(WizardWindow& window, RunControl* engine);
// What the port box does when a port is chosen: opens it once to see that it
// can be opened, closes it again, and says why when it could not.
void testPort(WizardWindow& window, const std::string& name);

}  // namespace vurn
