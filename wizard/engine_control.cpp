#include "engine_control.h"

namespace vurn {

bool EngineControl::startProc() {
    if (run_.startRun()) return true;
    // A run still ending refused the start: that run's record is its own.
    if (dataMod_.runReport().failure == RunFailure::PortNotOpened && startFailed_) startFailed_();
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
