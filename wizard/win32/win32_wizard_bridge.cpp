/*
 * Forwards each wizard call to the form or the log window through runOnGuiThread(), so that the
 * windows are touched on the GUI thread whichever thread calls.
 */
#include "win32_wizard_bridge.h"

#include "gui_thread.h"
#include "log_window.h"
#include "wizard_window.h"

namespace vurn {

void Win32WizardBridge::showStep(std::uint8_t code) {
    // The action refers to the caller's arguments and locals by reference, here and below, so it
    // must have finished before the method returns.
    runOnGuiThread(gui_, [&] { form_.showStep(code); });
}

std::uint8_t Win32WizardBridge::shownStep() {
    std::uint8_t step = 0;
    runOnGuiThread(gui_, [&] { step = form_.shownStep(); });
    return step;
}

void Win32WizardBridge::showProgress(std::int32_t percent) {
    runOnGuiThread(gui_, [&] { form_.showProgress(percent); });
}

bool Win32WizardBridge::askYesNo(const std::string& text, const std::string& caption) {
    bool yes = false;
    // The answer is written into this frame's local, so the caller is held until the user has
    // chosen.
    runOnGuiThread(gui_, [&] { yes = form_.question(text, caption, false); });
    return yes;
}

void Win32WizardBridge::addLog(const std::string& line) {
    runOnGuiThread(gui_, [&] { log_.addLog(line); });
}

void Win32WizardBridge::setIspPanel(const std::string& caption, PanelColour colour) {
    runOnGuiThread(gui_, [&] { form_.setIspPanel(caption, colour); });
}

void Win32WizardBridge::showStatusText(const std::string& text) {
    runOnGuiThread(gui_, [&] { form_.showStatusText(text); });
}

std::string Win32WizardBridge::portName() {
    std::string name;
    runOnGuiThread(gui_, [&] { name = form_.portName(); });
    return name;
}

}  // namespace vurn
