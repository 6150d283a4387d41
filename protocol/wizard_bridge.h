#pragma once
// Everything the engine, its worker and the ISP stage need from the wizard. The
// Qt wizard and the command-line front end each implement it. Every call is
// made from the worker thread (addLog also from the GUI thread) and returns
// only once the GUI thread has carried it out; a question returns the user's
// answer.
#include <cstdint>
#include <string>

#include "panel_colour.h"

namespace vurn {

class WizardBridge {
public:
    virtual ~WizardBridge() = default;

    virtual void showStep(std::uint8_t code) = 0;
    virtual std::uint8_t shownStep() = 0;
    // Flash programming percentage: the programming panel's caption, the
    // gauge and the application title.
    virtual void showProgress(std::int32_t percent) = 0;
    // A modal Yes/No question with the information icon; true for Yes.
    virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
    // One line of the log window.
    virtual void addLog(const std::string& line) = 0;
    // Caption and colour of the ISP panel.
    virtual void setIspPanel(const std::string& caption, PanelColour colour) = 0;
    // The port the user chose, as the window holds it.
    virtual std::string portName() = 0;
    // The window's status text: why something failed and what to do next.
    virtual void showStatusText(const std::string& text) = 0;
};

// A reason goes both to the window, where the user looks, and to the log,
// which keeps it beside the frames that led to it. `W` is a bridge or the
// window itself.
template <class W>
void tellReason(W& wizard, const std::string& reason) {
    if (reason.empty()) return;
    wizard.addLog("! " + reason);
    wizard.showStatusText(reason);
}

}  // namespace vurn
