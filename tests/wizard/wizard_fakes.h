#pragma once
// Stand-ins for what the wizard window talks to: message boxes answered from a
// script, a port whose opening succeeds or fails on demand, an engine that
// records what it was asked, a fixed port list, and package files.
#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "comm_port.h"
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

class FakeComm : public CommPort {
public:
    bool Open() override {
        ++opens;
        open_ = openSucceeds;
        return open_;
    }
    void Close() override {
        ++closes;
        open_ = false;
    }
    bool IsOpen() const override { return open_; }
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    std::int32_t Write(const void*, std::int32_t count) override { return count; }
    std::string DeviceName() const override { return name_; }
    void setDeviceName(const std::string& name) override { name_ = name; }
    TBaudRate BaudRate() const override { return cbr57600; }
    void setBaudRate(TBaudRate) override {}
    TParity Parity() const override { return paNone; }
    void setParity(TParity) override {}
    TStopbits Stopbits() const override { return sb1_0; }
    void setStopbits(TStopbits) override {}
    TDatabits Databits() const override { return da8; }
    void setDatabits(TDatabits) override {}
    void setOnRxCharSignal(TC32RxCharEvent) override {}
    std::string lastOpenError() const override { return openSucceeds ? "" : openError; }
    serialio::OpenFailure lastOpenFailure() const override {
        return openSucceeds ? serialio::OpenFailure::None : openFailure;
    }

    bool openSucceeds = true;
    std::string openError = "No such file or directory";
    serialio::OpenFailure openFailure = serialio::OpenFailure::Absent;
    int opens = 0;
    int closes = 0;

private:
    bool open_ = false;
    std::string name_;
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
    void setStep(std::uint8_t step) override { calls.push_back("setStep " + std::to_string(step)); }
    std::string lastFailureReason() const override { return starts ? "" : failureReason; }
    std::string failureReason = "Port /dev/ttyS1 is in use by another program: close that program, then try again";
    bool startIspStage() override {
        calls.push_back("startIspStage");
        return ispStarts;
    }
    bool runActive() const override { return active; }
    std::vector<std::string> calls;
    bool starts = true;
    bool ispStarts = true;
    bool breaks = true;   // what breakProc answers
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

// A package file made straight from the format with the scrambler alone.
struct PackageSpec {
    std::string version = "1.25";
    std::string buildTime = "1700000000";
    std::string deviceType = "0F";
    bool spoilHeaderCheck = false;
    int dataLines = 1;  // 16-byte data records before the end-of-file record
};
std::string packageBytes(const PackageSpec& spec);
// Writes `bytes` to `path`.
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace vurn::testing
