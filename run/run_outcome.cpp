/*
 * Reduces the facts of an ended run to one exit code and one message. The checks in decideOutcome
 * are ordered and the first match wins: an abort, an engine failure, a run that ended with the
 * events removed, then how the ISP stage ended, and last the declined case.
 */
#include "run_outcome.h"

#include "isp_exit_code.h"
#include "step_codes.h"

namespace vurn {
namespace {

// Every mode of the command line can follow these, the production line and
// the station included, where nobody answers questions.
const RepeatAdvice& cliRepeatAdvice() {
    static const RepeatAdvice advice{"run again with --isp-only for the ISP stage alone",
                                     "run again without --isp-only to program it"};
    return advice;
}

// Internal and None leave the switch and share kExitInternal; decideOutcome asks only when the
// failure is not None.
int failureExitCode(RunFailure failure) {
    switch (failure) {
        case RunFailure::PortNotOpened: return kExitPortNotOpened;
        case RunFailure::NoAnswer:
        case RunFailure::WrongAnswer:
        case RunFailure::LineLost: return kExitNoAnswer;
        case RunFailure::Refused: return kExitRefused;
        case RunFailure::HungUp: return kExitHungUp;
        case RunFailure::Internal:
        case RunFailure::None: break;
    }
    return kExitInternal;
}

}  // namespace

RunOutcome decideOutcome(const RunFacts& f) {
    // Comes before the failure check, so an aborted run gives kExitAborted even if the engine also
    // reported a failure.
    if (f.aborted) return {kExitAborted, userAbortReason(f.report.engineStep)};
    if (f.report.failure != RunFailure::None) return {failureExitCode(f.report.failure), failureReason(f.report)};
    if (f.report.engineStep == step::kEventsRemoved)
        return {kExitEventsRemoved,
                "Module programmed and its events removed; the ISP stage was not run: " + cliRepeatAdvice().ispOnly};
    // Empty unless events were left. It is appended to the ISP failure messages, whose exit code
    // stays kExitIspFailed.
    const std::string eventsNote = f.report.eventsNotRemoved ? ". " + eventsNotRemovedReason() : "";
    if (f.isp.outcome != IspStageOutcome::NotRun) {
        if (ispStageFailed(f.isp))
            return {kExitIspFailed, ispFailureReason(f.isp, f.report.port, f.report.resetNotAcknowledged,
                                                     cliRepeatAdvice()) +
                                        eventsNote};
        if (f.isp.exitCode == static_cast<int>(IspExitCode::SameVersion))
            return {kExitIspFailed, "The ISP stage was not done: " + f.ispPanel + eventsNote};
        // Past the two ISP failure checks, events left behind decide the code, whether or not
        // flash was programmed in this run.
        if (f.report.eventsNotRemoved)
            return {kExitEventsNotRemoved, eventsNotRemovedReason() + "; the ISP stage completed"};
        if (f.flashProgrammed) return {kExitProgrammed, "Module programmed; ISP stage completed"};
        return {kExitIspOnly, "ISP stage completed; flash programming was skipped"};
    }
    return {kExitDeclined, "Programming declined; the module was not changed"};
}

}  // namespace vurn
