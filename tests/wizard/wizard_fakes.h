#pragma once
// Stand-ins for what the wizard window talks to: message boxes answered from a
// script, an engine that records what it was asked and a fixed port list. The
// port and package files come from the shared test support.
#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "run_control.h"
#include "serial_ports.h"

namespace vurn::testing {

struct Shown {
    QString text;
    QString title;
    bool question = false;
    bool defaultNo = false;
};

class ScriptedDialogs : public Dialogs {
public:
    void information(const QString& text, const QString& title) override {
        shown.push_back({text, title, false, false});
        if (onInformation) onInformation();
    }
    bool question(const QString& text, const QString& title, bool defaultNo) override {
        shown.push_back({text, title, true, defaultNo});
        if (onQuestion) onQuestion();
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<Shown> shown;
    std::deque<bool> answers;  // consumed by questions; No when empty
    std::function<void()> onInformation;  // runs while an information box is "open"
    std::function<void()> onQuestion;     // runs while a question is "open"
};

class RecordingRunControl : public RunControl {
public:
    bool startProc() override {
        calls.push_back("startProc");
        return starts;
    }
    bool breakProc() override {
        calls.push_back("breakProc");
        if (breaks) active = false;
        return breaks;
    }
    void endProc() override {
        calls.push_back("endProc");
        active = false;
    }
    bool closeRun() override {
        calls.push_back("closeRun");
        if (closes) active = false;
        return closes;
    }
    void setStep(std::uint8_t step) override { calls.push_back("setStep " + std::to_string(step)); }
    std::string lastFailureReason() const override { return starts ? "" : failureReason; }
    std::string failureReason = "Port /dev/ttyS1 is in use by another program: close that program, then try again";
    bool startIspStage() override {
        calls.push_back("startIspStage");
        return ispStarts;
    }
    bool runActive() const override { return active; }
    std::string abortReason() const override { return abortText; }
    std::string abortText;  // what abortReason answers
    std::vector<std::string> calls;
    bool starts = true;
    bool ispStarts = true;
    bool breaks = true;   // what breakProc answers
    bool closes = true;   // what closeRun answers
    bool active = false;  // what runActive answers
};

class FixedPortList : public SerialPortList {
public:
    explicit FixedPortList(const std::vector<std::string>& paths = {}) {
        for (const std::string& path : paths) ports.push_back({path, {}});
    }
    std::vector<SerialPortInfo> readSerialPorts() override { return ports; }
    std::vector<SerialPortInfo> ports;
};

}  // namespace vurn::testing
