#include "engine_control.h"

namespace vurn {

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
