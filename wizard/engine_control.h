#pragma once
// The wizard windows' RunControl over the programming engine, and what the
// engine is built with when no package loaded.
#include "UDataMod.h"
#include "run_control.h"

namespace vurn {

class EngineControl : public RunControl {
public:
    explicit EngineControl(TDataMod& dataMod) : dataMod_(dataMod) {}
    bool startProc() override { return dataMod_.startProc(); }
    bool breakProc() override { return dataMod_.breakProc(); }
    void endProc() override { dataMod_.endProc(); }
    bool closeRun() override { return dataMod_.closeRun(); }
    void setStep(std::uint8_t step) override { dataMod_.setStep(step); }
    std::string lastFailureReason() const override;
    bool startIspStage() override { return dataMod_.startIspStage(); }
    bool runActive() const override { return dataMod_.runActive(); }
    std::string abortReason() const override { return userAbortReason(dataMod_.getStep()); }

private:
    TDataMod& dataMod_;
};

// The loaded package's lines. A package that failed to load leaves none; the
// objects are created all the same and the program ends before a run starts.
const TLineList& loadedLines();

}  // namespace vurn
