#pragma once
// A bridge that hands every call on to another, for bridges that add a view
// of their own (the board, JSON lines) to a few of the calls.
#include "wizard_bridge.h"

namespace vurn {

class ForwardingBridge : public WizardBridge {
public:
    explicit ForwardingBridge(WizardBridge& inner) : inner_(inner) {}

    void showStep(std::uint8_t code) override { inner_.showStep(code); }
    std::uint8_t shownStep() override { return inner_.shownStep(); }
    void showProgress(std::int32_t percent) override { inner_.showProgress(percent); }
    bool askYesNo(const std::string& text, const std::string& caption) override {
        return inner_.askYesNo(text, caption);
    }
    void addLog(const std::string& line) override { inner_.addLog(line); }
    void setIspPanel(const std::string& caption, PanelColour colour) override { inner_.setIspPanel(caption, colour); }
    std::string portName() override { return inner_.portName(); }
    void showStatusText(const std::string& text) override { inner_.showStatusText(text); }

private:
    WizardBridge& inner_;
};

}  // namespace vurn
