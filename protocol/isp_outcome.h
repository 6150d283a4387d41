#pragma once
// What became of the ISP stage, for the reason texts and for front ends that
// report it with an exit code of their own.
#include <optional>

namespace vurn {

enum class IspStageOutcome {
    NotRun,
    CopyFailed,     // the tool could not be written out
    StartFailed,    // the system refused to run the copy
    Exited,         // the tool ended with `exitCode`
    NoExitCode,     // the tool ended without an exit code (a signal)
    Stopped,        // still running after the waits, so it was stopped
};

struct IspStageResult {
    IspStageOutcome outcome = IspStageOutcome::NotRun;
    std::optional<int> exitCode;
};

}  // namespace vurn
