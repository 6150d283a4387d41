#pragma once
// The wizard windows' RunControl over the module's run, and what the engine
// is built with when no package loaded.
#include <functional>

#include "module_run.h"
#include "run_control.h"

namespace vurn {

class EngineControl : public RunControl {
public:
    // `startFailed` hears of a run that ended at its start (the port would
    // not open), which no worker reports.
    EngineControl(ModuleRun& run, std::function<void()> startFailed)
        : run_(run), dataMod_(run.engine()), startFailed_(std::move(startFailed)) {}
    bool startProc() override;
    bool breakProc() override { return run_.abort(); }
    void endProc() override { dataMod_.endProc(); }
    bool closeRun() override { return dataMod_.closeRun(); }
    void setStep(std::uint8_t step) override { dataMod_.setStep(step); }
    std::string lastFailureReason() const override;
    bool startIspStage() override { return run_.startIspStage(); }
    bool runActive() const override { return dataMod_.runReport().active; }

private:
    ModuleRun& run_;
    TDataMod& dataMod_;
    std::function<void()> startFailed_;
};

// The loaded package's lines. A package that failed to load leaves none; the
// objects are created all the same and the program ends before a run starts.
const TLineList& loadedLines();

}  // namespace vurn
