#pragma once
// The window as the engine and the ISP stage see it (WizardBridge), recording
// what they ask it to show. Questions are answered from a script; one that
// the script does not expect fails the run.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "clock.h"
#include "wizard_bridge.h"

namespace vurn::test {

class RecordingWizard : public WizardBridge {
public:
    // With a clock, each shown step records the tick it was shown at.
    explicit RecordingWizard(Clock* clock = nullptr) : clock_(clock) {}

    void showStep(std::uint8_t code) override;
    std::uint8_t shownStep() override;
    void showProgress(std::int32_t percent) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    void addLog(const std::string& line) override;
    void setIspPanel(const std::string& caption, PanelColour colour) override;
    std::string portName() override;
    void showStatusText(const std::string& text) override;

    // Adds an event of the test's own (a port closing, say) to `events`, so
    // its order against the window's calls can be checked.
    void note(const std::string& event);

    std::vector<std::uint8_t> stepsCopy();
    std::vector<std::string> logCopy();
    void clearLog();

    std::vector<std::uint8_t> steps;
    std::vector<std::uint32_t> stepTicks;
    std::vector<std::int32_t> progress;
    std::vector<std::string> questions;  // "caption|text"
    std::deque<bool> answers;
    std::vector<std::string> log;
    std::vector<std::string> statusTexts;
    std::string ispPanel;
    PanelColour ispColour = PanelColour::Grey;
    // Steps, log lines, ISP panels, status texts and questions in the order
    // they came: "step 36", "log ...", "panel lime ...", "status ...",
    // "question Warning|...".
    std::vector<std::string> events;
    std::string port = "/dev/fake";      // what portName answers
    std::uint8_t reportedShownStep = 0;  // 0: report what was last shown

private:
    std::mutex m_;
    Clock* clock_;
    std::uint8_t shown_ = 0;
};

}  // namespace vurn::test
