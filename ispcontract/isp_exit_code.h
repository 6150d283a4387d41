#pragma once
// The exit codes by which the ISP tool reports its outcome. The tool sets them
// and the ISP stage turns them into the wizard's ISP panel.
namespace vurn {

enum class IspExitCode : int {
    AnotherError = 0,
    CorruptedProgramFile = 1,
    PortOpenError = 2,
    NoCommunication = 3,
    ProgrammingError = 4,
    SameVersion = 5,
    Completed = 6,
};

}  // namespace vurn
