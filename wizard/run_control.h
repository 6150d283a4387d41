#pragma once
// What the wizard window asks of the programming engine: start a run, abort
// it, and put it back to the first step.
#include <cstdint>
#include <string>

namespace vurn {

class RunControl {
public:
    virtual ~RunControl() = default;
    virtual bool startProc() = 0;
    virtual void breakProc() = 0;
    virtual void setStep(std::uint8_t step) = 0;
    // Why the latest run failed, with the next action; empty when it did not.
    virtual std::string lastFailureReason() const = 0;
};

}  // namespace vurn
