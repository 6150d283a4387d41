#pragma once
// What the wizard window asks of the programming engine: start a run, abort
// it, and put it back to the first step.
#include <cstdint>

namespace vurn {

class RunControl {
public:
    virtual ~RunControl() = default;
    virtual bool startProc() = 0;
    virtual void breakProc() = 0;
    virtual void setStep(std::uint8_t step) = 0;
};

}  // namespace vurn
