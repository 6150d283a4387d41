#pragma once
// An engine for the window tests: records what a window asks of it, in
// order, and answers as it is set to. A run it starts (or an ISP stage) is
// active until it is aborted, ended or closed, as the real engine's is.
#include <cstdint>
#include <string>
#include <vector>

#include "run_control.h"

namespace vurn::test {

class FakeRunControl : public RunControl {
public:
    bool startProc() override {
        calls.push_back("startProc");
        if (starts) active = true;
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
    bool startIspStage() override {
        calls.push_back("startIspStage");
        if (ispStarts) active = true;
        return ispStarts;
    }
    bool runActive() const override { return active; }
    std::string abortReason() const override { return abortText; }

    std::vector<std::string> calls;
    bool starts = true;  // false: the port could not be opened
    std::string failureReason = "Port /dev/ttyS1 is in use by another program: close that program, then try again";
    bool breaks = true;     // false: the run is past programming and ends by itself
    bool closes = true;     // false: its ISP stage runs, which ends by itself
    bool ispStarts = true;  // false: no run ended with its events removed, or one still goes
    bool active = false;
    std::string abortText;  // what abortReason answers
};

}  // namespace vurn::test
