#pragma once
// The second programming stage, run by the engine at step 35 on the worker
// thread. The real stage writes the embedded ISP tool out, runs it on the
// chosen port and shows its result; tests and the fault simulation put their
// own in its place.
namespace vurn {

class IspStage {
public:
    virtual ~IspStage() = default;
    // Returns when the stage has finished, whatever its outcome.
    virtual void runIspStage() = 0;
};

}  // namespace vurn
