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

// The few things the actions need of a window.
class WizardWindow {
public:
    virtual ~WizardWindow() = default;
    virtual StepModel& stepModel() = 0;
    virtual void showStep(std::uint8_t code) = 0;
    virtual void render(const StepChange& change) = 0;
    virtual void resetTexts() = 0;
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
};

// `engine` is null while the window has none (a package that did not load).
void nextPressed(WizardWindow& window, RunControl* engine);
void abortPressed(WizardWindow& window, RunControl* engine);
// The Abort question, and the abort when the answer is Yes. False when the
// user said No; true otherwise, also when there was nothing left to abort.
bool confirmAbort(WizardWindow& window, RunControl* engine);
void startAgain(WizardWindow& window);
// What the port box does when a port is chosen: opens it once to see that it
// can be opened, closes it again, and says why when it could not.
void testPort(WizardWindow& window, const std::string& name);

}  // namespace vurn
