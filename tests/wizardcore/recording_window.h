#pragma once
// A wizard window without a toolkit: it keeps the step model, records what it
// tells, asks and logs, and answers questions from a script (No when the
// script is empty).
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "window_actions.h"

namespace vurn {

class FakeWindow : public WizardWindow {
public:
    StepModel model;
    std::deque<bool> answers;  // No when empty
    std::vector<std::string> asked;
    std::vector<std::string> told;
    std::vector<std::string> log;
    std::vector<bool> holds;
    std::function<void()> onQuestion;

    StepModel& stepModel() override { return model; }
    void showStep(std::uint8_t code) override { model.showStep(code); }
    void render(const StepChange&) override {}
    std::string packageVersion() const override { return "1.25"; }
    void holdBlinking(bool hold) override { holds.push_back(hold); }
    void choosePort(const std::string& name, bool openable) override { model.choosePort(name, openable); }
    CommPort* commPort() override { return nullptr; }
    std::string typedPortName() const override { return {}; }
    void tell(const std::string& text) override { told.push_back(text); }
    bool ask(const std::string& text, const std::string&, bool) override {
        asked.push_back(text);
        if (onQuestion) onQuestion();
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void showStatusText(const std::string& text) override { model.setReason(text); }
    void addLog(const std::string& line) override { log.push_back(line); }
    void abortShown() override {}
};

}  // namespace vurn
