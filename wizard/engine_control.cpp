#include "engine_control.h"

namespace vurn {

bool EngineControl::startProc() {
    if (starts_.starting) starts_.starting();
    if (drive_.startRun()) return true;
    // A run still ending refused the start: that run's record is its own,
    // and while its worker goes on only the flags may be read.
    if (starts_.notStarted)
        starts_.notStarted(!dataMod_.runActive() && dataMod_.runReport().failure == RunFailure::PortNotOpened);
    return false;
}

bool EngineControl::startIspStage() {
    if (starts_.starting) starts_.starting();
    if (drive_.startIspStage()) return true;
    if (starts_.notStarted) starts_.notStarted(false);
    return false;
}

// A refusal for a run still ending leaves no failure of its own: the one on
// record then belongs to that run, not to this start. While that run's
// worker goes on it writes the run's state, so only the flags are read.
std::string EngineControl::lastFailureReason() const {
    if (dataMod_.runActive()) return runStillEndingReason();
    const RunReport report = dataMod_.runReport();
    if (report.failure != RunFailure::PortNotOpened) return runStillEndingReason();
    return failureReason(report);
}

const TLineList& loadedLines() {
    static const TLineList none;
    return LineList ? *LineList : none;
}

}  // namespace vurn
