#pragma once
// The engine's bridge to a wizard window, whatever its toolkit: every call
// from the worker is carried out on the window's GUI thread, and the worker
// waits until it has been.
#include "wizard_bridge.h"

namespace vurn {

class GuiThread;
class WizardWindow;

class WindowBridge : public WizardBridge {
public:
    WindowBridge(GuiThread& gui, WizardWindow& window) : gui_(gui), window_(window) {}

    void showStep(std::uint8_t code) override;
    std::uint8_t shownStep() override;
    void showProgress(std::int32_t percent) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    void addLog(const std::string& line) override;
    void setIspPanel(const std::string& caption, PanelColour colour) override;
    std::string portName() override;
    void showStatusText(const std::string& text) override;

private:
    GuiThread& gui_;
    WizardWindow& window_;
};

}  // namespace vurn
