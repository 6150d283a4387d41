#pragma once
// Why a run failed, and the one place that puts it into words: the wizard's
// status text, the log and the command line all print these texts, so a
// technician reads the same cause and the same next action everywhere.
#include <cstdint>
#include <string>

#include "isp_outcome.h"
#include "serial_link.h"

namespace vurn {

enum class RunFailure : std::uint8_t {
    None,
    PortNotOpened,  // the run's port would not open
    NoAnswer,       // a step ran out of time and nothing came back
    WrongAnswer,    // a step ran out of time although bytes came back
    Refused,        // the bootloader's version reply had a status other than 0x0F
    HungUp,         // the port reported that the line hung up
    LineLost,       // a data line was not acknowledged in time
    Internal,       // a fault of this program or its package
};

// What a front end may know of the latest run: a copy, taken at once, of the
// engine's state, so that nothing outside the engine reads its fields.
struct RunReport {
    std::uint8_t engineStep = 0;    // where the engine stands
    bool active = false;            // the run, or its worker, is still going
    bool eventsNotRemoved = false;  // step 31 gave up waiting for the removal
    bool resetNotAcknowledged = false;  // step 30 went on without the reset's answer
    RunFailure failure = RunFailure::None;
    std::uint8_t step = 0;        // the step that failed
    std::uint8_t statusByte = 0;  // Refused: the decoded status byte
    std::int32_t line = 0;        // LineLost: 1-based
    std::int32_t lineCount = 0;
    std::string port;
    std::int32_t linesAcknowledged = 0;  // data lines the module took in this run
    std::string moduleVersionDigits;     // the application's version reply; "" for none
    serialio::OpenFailure openFailure = serialio::OpenFailure::None;
    std::string openError;  // the port's own words, for failures of no known kind
};

// The cause and the next action; empty for RunFailure::None.
std::string failureReason(const RunReport& report);

// Why `port` would not open, and what to do about it.
std::string portOpenReason(const std::string& port, serialio::OpenFailure kind, const std::string& openError);

// The user aborted the run at engine step `engineStep`; from the erase on,
// says that the module waits in its bootloader for the next run.
std::string userAbortReason(std::uint8_t engineStep);

// startProc refused because the last run has not ended yet.
std::string runStillEndingReason();

// The events-removal command went unanswered (step 31 gave up to 33).
std::string eventsNotRemovedReason();

// True when the ISP stage ran and did not end well (completed, or left alone
// because the module already holds that version).
bool ispStageFailed(const IspStageResult& result);

// How a front end lets the user repeat the ISP stage alone, and run the whole
// update, as the end of a reason: "..., then run again ...".
struct RepeatAdvice {
    std::string ispOnly;
    std::string wholeRun;
};
// The wizard's: its questions.
const RepeatAdvice& wizardRepeatAdvice();

// The cause and the next action of a failed ISP stage; empty otherwise.
// After a reset that was never acknowledged, a tool that got no answer may
// have met a bootloader: the advice is then a whole run.
std::string ispFailureReason(const IspStageResult& result, const std::string& port,
                             bool resetNotAcknowledged = false,
                             const RepeatAdvice& advice = wizardRepeatAdvice());

}  // namespace vurn
