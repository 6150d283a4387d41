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

// How the engine's runs are started and aborted: through the module's run,
// which begins a record at each start, or (a window's rules tried on a bare
// engine) through the engine itself.
struct RunDrive {
    std::function<bool()> startRun;
    std::function<bool()> startIspStage;
    std::function<bool()> abort;
};

class EngineControl : public RunControl {
public:
    EngineControl(ModuleRun& run, RunStarts starts)
        : EngineControl(run.engine(),
                        {[&run] { return run.startRun(); }, [&run] { return run.startIspStage(); },
                         [&run] { return run.abort(); }},
                        std::move(starts)) {}
    EngineControl(TDataMod& engine, RunDrive drive, RunStarts starts = {})
        : dataMod_(engine), drive_(std::move(drive)), starts_(std::move(starts)) {}
    bool startProc() override;
    bool breakProc() override { return drive_.abort(); }
    void endProc() override { dataMod_.endProc(); }
    bool closeRun() override { return dataMod_.closeRun(); }
    void setStep(std::uint8_t step) override { dataMod_.setStep(step); }
    std::string lastFailureReason() const override;
    bool startIspStage() override;
    bool runActive() const override { return dataMod_.runActive(); }
    std::string abortReason() const override { return userAbortReason(dataMod_.getStep()); }

private:
    TDataMod& dataMod_;
    RunDrive drive_;
    RunStarts starts_;
};

// The loaded package's lines. A package that failed to load leaves none; the
// objects are created all the same and the program ends before a run starts.
const TLineList& loadedLines();

}  // namespace vurn
