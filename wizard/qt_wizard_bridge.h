#pragma once
// The wizard's side of the bridge: every call from the worker is carried out
// on the GUI thread, and the worker waits until it has been.
#include "wizard_bridge.h"

namespace vurn {

class Dialogs;
class GuiThread;
class TForm1;
class TForm2;

class QtWizardBridge : public WizardBridge {
public:
    QtWizardBridge(GuiThread& gui, TForm1& form, TForm2& log, Dialogs& dialogs)
        : gui_(gui), form_(form), log_(log), dialogs_(dialogs) {}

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
    TForm1& form_;
    TForm2& log_;
    Dialogs& dialogs_;
};

}  // namespace vurn
