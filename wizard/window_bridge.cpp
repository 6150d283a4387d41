/*
 * Each method passes a by-reference lambda to runOnGuiThread, which is sound only because the
 * caller blocks until the lambda has run. Queries carry their answer back through a local of the
 * calling method.
 */
#include "window_bridge.h"

#include "gui_thread.h"
#include "window_actions.h"

namespace vurn {

void WindowBridge::showStep(std::uint8_t code) {
    runOnGuiThread(gui_, [&] { window_.showStep(code); });
}

std::uint8_t WindowBridge::shownStep() {
    std::uint8_t step = 0;
    runOnGuiThread(gui_, [&] { step = window_.stepModel().shownStep(); });
    return step;
}

void WindowBridge::showProgress(std::int32_t percent) {
    runOnGuiThread(gui_, [&] { window_.showProgress(percent); });
}

bool WindowBridge::askYesNo(const std::string& text, const std::string& caption) {
    bool yes = false;
    // The false leaves No from being the default answer, unlike the Abort question in
    // confirmAbort, which passes true.
    runOnGuiThread(gui_, [&] { yes = window_.ask(text, caption, false); });
    return yes;
}

void WindowBridge::addLog(const std::string& line) {
    runOnGuiThread(gui_, [&] { window_.addLog(line); });
}

void WindowBridge::setIspPanel(const std::string& caption, PanelColour colour) {
    runOnGuiThread(gui_, [&] { window_.setIspPanel(caption, colour); });
}

void WindowBridge::showStatusText(const std::string& text) {
    runOnGuiThread(gui_, [&] { window_.showStatusText(text); });
}

std::string WindowBridge::portName() {
    std::string name;
    // Copied on the GUI thread, so the worker keeps no reference into the step model.
    runOnGuiThread(gui_, [&] { name = window_.stepModel().portName(); });
    return name;
}

}  // namespace vurn
