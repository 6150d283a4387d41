#include "run_outcome.h"

namespace vurn {

RunOutcome decideOutcome(const RunFacts& f) {
    if (f.aborted) return {kExitAborted, "Programming aborted by the user"};
    switch (f.failure) {
        case RunFailure::PortNotOpened:
            return {kExitPortNotOpened,
                    "Cannot open port " + f.port + (f.openError.empty() ? "" : ": " + f.openError)};
        case RunFailure::NoAnswer:
            return {kExitNoAnswer, "No answer from the module at step " + std::to_string(f.failedAtStep)};
        case RunFailure::Refused:
            return {kExitRefused, "The module's bootloader refused the programming (step 13)"};
        case RunFailure::Internal:
            return {kExitInternal, "Internal failure at step " + std::to_string(f.failedAtStep) + " (see the log)"};
        case RunFailure::None: break;
    }
    if (f.engineStep == 32)
        return {kExitEventsRemoved,
                "Module programmed and its events removed; the ISP stage was not run. "
                "Run again and answer No, then Yes to \"Programming ISP?\" for the ISP stage"};
    if (f.ispRan) {
        if (!f.ispCompleted)
            return {kExitIspFailed, "ISP stage failed: " + (f.ispPanel.empty() ? "no result from the tool" : f.ispPanel)};
        if (f.flashProgrammed) return {kExitProgrammed, "Module programmed; ISP stage completed"};
        return {kExitIspOnly, "ISP stage completed; flash programming was skipped"};
    }
    return {kExitDeclined, "Programming declined; the module was not changed"};
}

}  // namespace vurn
