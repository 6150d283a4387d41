#pragma once
// What a run came to, in words and as the program's exit code.
#include <cstdint>
#include <string>

#include "UDataMod.h"

namespace vurn {

enum CliExitCode : int {
    kExitProgrammed = 0,
    kExitUsage = 1,
    kExitInvalidPackage = 2,
    kExitPortNotOpened = 3,
    kExitNoAnswer = 4,
    kExitRefused = 5,
    kExitDeclined = 6,
    kExitIspFailed = 7,
    kExitAborted = 8,
    kExitEventsRemoved = 9,
    kExitIspOnly = 10,
    kExitInternal = 11,
    kExitEventsNotRemoved = 12,
    kExitHungUp = 13,
    kExitRecordsWaiting = 14,  // --deliver-records only: the service did not take them all
};

struct RunFacts {
    RunReport report;              // the engine's account of the run, as it ended
    bool flashProgrammed = false;  // the last line was acknowledged (step 30)
    bool aborted = false;          // Ctrl-C
    IspStageResult isp;
    std::string ispPanel;          // the ISP panel's caption as the stage left it
};

struct RunOutcome {
    int exitCode;
    std::string message;
};

RunOutcome decideOutcome(const RunFacts& facts);

}  // namespace vurn
