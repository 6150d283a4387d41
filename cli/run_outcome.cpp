/*
 * Turns the facts of a run into one exit code and one sentence for the user. The checks run in a
 * fixed order and the first match wins: an abort, then a failure of the run, then a run that
 * removed the events, then the result of the ISP stage.
 */
#include "run_outcome.h"

#include "isp_exit_code.h"
#include "step_codes.h"

namespace vurn {
namespace {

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
    // Internal, None and a value outside the enum all end here.
    return kExitInternal;
}

}  // namespace

RunOutcome decideOutcome(const RunFacts& f) {
    if (f.aborted) return {kExitAborted, "Programming aborted by the user"};
    if (f.report.failure != RunFailure::None) return {failureExitCode(f.report.failure), failureReason(f.report)};
    if (f.report.engineStep == step::kEventsRemoved)
        return {kExitEventsRemoved,
                "Module programmed and its events removed; the ISP stage was not run. "
                "Run again and answer No, then Yes to \"Programming ISP?\" for the ISP stage"};
    // Added to the messages of an ISP stage that failed or was not done, whose exit code says
    // nothing of the events; once the stage completed, events left in place get an exit code of
    // their own below.
    const std::string eventsNote = f.report.eventsNotRemoved ? ". " + eventsNotRemovedReason() : "";
    if (f.isp.outcome != IspStageOutcome::NotRun) {
        if (ispStageFailed(f.isp))
            return {kExitIspFailed, "ISP stage failed: " + ispFailureReason(f.isp, f.report.port) + eventsNote};
        if (f.isp.exitCode == static_cast<int>(IspExitCode::SameVersion))
            return {kExitIspFailed, "ISP stage not done: " + f.ispPanel + eventsNote};
        if (f.report.eventsNotRemoved)
            return {kExitEventsNotRemoved, eventsNotRemovedReason() + "; the ISP stage completed"};
        if (f.flashProgrammed) return {kExitProgrammed, "Module programmed; ISP stage completed"};
        return {kExitIspOnly, "ISP stage completed; flash programming was skipped"};
    }
    return {kExitDeclined, "Programming declined; the module was not changed"};
}

}  // namespace vurn
