#pragma once
// The Win32 window's side of the engine's bridge: every call from the worker
// is carried out on the window thread through a posted message, and the
// worker waits until it has been.
#include "wizard_bridge.h"

namespace vurn {

class GuiThread;
class LogWindow;
class Win32WizardWindow;

class Win32WizardBridge : public WizardBridge {
public:
    Win32WizardBridge(GuiThread& gui, Win32WizardWindow& form, LogWindow& log)
        : gui_(gui), form_(form), log_(log) {}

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
    Win32WizardWindow& form_;
    LogWindow& log_;
};

}  // namespace vurn
