#pragma once
// Stand-ins for what the Qt wizard window talks to: message boxes answered
// from a script and a fixed port list. The engine, port and package files
// come from the shared test support.
#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dialogs.h"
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

class FixedPortList : public SerialPortList {
public:
    explicit FixedPortList(const std::vector<std::string>& paths = {}) {
        for (const std::string& path : paths) ports.push_back({path, {}});
    }
    std::vector<SerialPortInfo> readSerialPorts() override { return ports; }
    std::vector<SerialPortInfo> ports;
};

}  // namespace vurn::testing
