#pragma once
// The wizard windows' RunControl over the module's run, and what the engine
// is built with when no package loaded.
#include <functional>

#include "module_run.h"
#include "run_control.h"

namespace vurn {

// What the owner of the run hears of starts: `starting` before each start
// of a run or of the ISP stage; `notStarted` when one did not start, with
// true when that was a run of its own that ended at once (the port would
// not open), which no worker reports.
struct RunStarts {
    std::function<void()> starting;
    std::function<void(bool endedAtOnce)> notStarted;
};

class EngineControl : public RunControl {
public:
    EngineControl(ModuleRun& run, RunStarts starts) : run_(run), dataMod_(run.engine()), starts_(std::move(starts)) {}
    bool startProc() override;
    bool breakProc() override { return run_.abort(); }
    void endProc() override { dataMod_.endProc(); }
    bool closeRun() override { return dataMod_.closeRun(); }
    void setStep(std::uint8_t step) override { dataMod_.setStep(step); }
    std::string lastFailureReason() const override;
    bool startIspStage() override;
    bool runActive() const override { return dataMod_.runReport().active; }

private:
    ModuleRun& run_;
    TDataMod& dataMod_;
    RunStarts starts_;
};

// The loaded package's lines. A package that failed to load leaves none; the
// objects are created all the same and the program ends before a run starts.
const TLineList& loadedLines();

}  // namespace vurn
