/*
 * Turns each worker call into a lambda that runOnGuiThread carries out against the window, the log
 * or the dialogs. The lambdas capture arguments and locals by reference, and results come back
 * through those locals. This holds only because the call returns after the action has finished; a
 * hand-over that did not wait would leave dangling references.
 */
#include "qt_wizard_bridge.h"

#include "URoot.h"
#include "UMemo.h"
#include "dialogs.h"
#include "gui_thread.h"

namespace vurn {

void QtWizardBridge::showStep(std::uint8_t code) {
    runOnGuiThread(gui_, [&] { form_.showStep(code); });
}

std::uint8_t QtWizardBridge::shownStep() {
    std::uint8_t step = 0;
    runOnGuiThread(gui_, [&] { step = form_.shownStep(); });
    return step;
}

void QtWizardBridge::showProgress(std::int32_t percent) {
    runOnGuiThread(gui_, [&] { form_.showProgress(percent); });
}

bool QtWizardBridge::askYesNo(const std::string& text, const std::string& caption) {
    bool yes = false;
    runOnGuiThread(gui_, [&] {
        // The length is passed along, so the text need not end at a zero byte. The final false
        // makes Yes the default button.
        yes = dialogs_.question(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())),
                                QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())),
                                false);
    });
    return yes;
}

void QtWizardBridge::addLog(const std::string& line) {
    runOnGuiThread(gui_, [&] { log_.addLog(line); });
}

void QtWizardBridge::setIspPanel(const std::string& caption, PanelColour colour) {
    runOnGuiThread(gui_, [&] { form_.setIspPanel(caption, colour); });
}

void QtWizardBridge::showStatusText(const std::string& text) {
    runOnGuiThread(gui_, [&] { form_.showStatusText(text); });
}

std::string QtWizardBridge::portName() {
    std::string name;
    runOnGuiThread(gui_, [&] { name = form_.portName(); });
    return name;
}

}  // namespace vurn
