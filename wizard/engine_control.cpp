#include "engine_control.h"

namespace vurn {

// A refusal for a run still ending leaves no failure of its own: the one on
// record then belongs to that run, not to this start.
std::string EngineControl::lastFailureReason() const {
    if (dataMod_.failure != RunFailure::PortNotOpened) return runStillEndingReason();
    return failureReason(dataMod_.runReport());
}

const TLineList& loadedLines() {
    static const TLineList none;
    return LineList ? *LineList : none;
}

}  // namespace vurn
