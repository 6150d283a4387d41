#include "engine_control.h"

namespace vurn {

bool EngineControl::startProc() {
    starts_.starting();
    if (run_.startRun()) return true;
    // A run still ending refused the start: that run's record is its own.
    starts_.notStarted(dataMod_.runReport().failure == RunFailure::PortNotOpened);
    return false;
}

bool EngineControl::startIspStage() {
    starts_.starting();
    if (run_.startIspStage()) return true;
    starts_.notStarted(false);
    return false;
}

// A refusal for a run still ending leaves no failure of its own: the one on
// record then belongs to that run, not to this start.
std::string EngineControl::lastFailureReason() const {
    const RunReport report = dataMod_.runReport();
    if (report.failure != RunFailure::PortNotOpened) return runStillEndingReason();
    return failureReason(report);
}

const TLineList& loadedLines() {
    static const TLineList none;
    return LineList ? *LineList : none;
}

}  // namespace vurn
