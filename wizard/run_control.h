#pragma once
// What the wizard window asks of the programming engine: start a run, abort
// or end it, put it back to the first step, and run the ISP stage that a run
// ending with its events removed leaves out.
#include <cstdint>
#include <string>

namespace vurn {

class RunControl {
public:
    virtual ~RunControl() = default;
    virtual bool startProc() = 0;
    // The user's abort; false when the run is past programming and ends by
    // itself (the shown step can lag behind the engine's).
    virtual bool breakProc() = 0;
    virtual void endProc() = 0;
    // The window is about to close: ends the run, whatever its step; false
    // when its ISP stage is already running, which ends by itself.
    virtual bool closeRun() = 0;
    virtual void setStep(std::uint8_t step) = 0;
    // Why the latest run failed, with the next action; empty when it did not.
    virtual std::string lastFailureReason() const = 0;
    virtual bool startIspStage() = 0;
    // True while a run (or its worker) is still going.
    virtual bool runActive() const = 0;
    // After the user's abort: what it left the module in, for the status text.
    virtual std::string abortReason() const = 0;
};

}  // namespace vurn
