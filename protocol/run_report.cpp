/*
 * Turns the outcome of a run, a port opening or the ISP stage into a text that gives the cause
 * first and then the next action. failureReason chooses the wording by the kind of failure and
 * passes an unopened port on to portOpenReason; stepName and nextAction fill in the step and the
 * advice, the latter by the numeric order of the step codes. ispFailureReason works in two stages,
 * first from how the tool ended, then from its exit code. No state is kept between calls, and an
 * empty string means there is nothing to tell.
 */
#include "run_report.h"

#include <cstdio>

#include "isp_exit_code.h"
#include "step_codes.h"

namespace vurn {
namespace {

// These endings follow a colon or a semicolon in the finished text, so they begin in lower case
// and carry no full stop.
const char* const kCheckLine = "check the wire, the module's power and the chosen port, then run again";
const char* const kInBootloader = "the module is left in its bootloader: check the wire and the module's power, "
                                  "then run again to program it";
// The presence request switches an application to its bootloader, and the
// answer it sends can be lost after the switch.
const char* const kMayBeInBootloader = "check the wire, the module's power and the chosen port, then run again: the "
                                       "module may have switched to its bootloader all the same, and the next run "
                                       "programs it";
// Only a run for the ISP stage alone fails at the version step; a whole run
// goes on to the presence request.
const char* const kNoVersion = "check the wire, the module's power and the chosen port, then run again; the ISP "
                               "stage alone needs the module's application, and a module left in its bootloader "
                               "does not answer it: a whole run programs such a module";

std::string hexByte(std::uint8_t value) {
    // Four characters and the terminating zero, as in "0x0A", fit in the eight bytes.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

struct StepTitle {
    std::uint8_t code;
    const char* title;
};

// Searched by code, so the order of the rows does not matter. A step without a row is still
// reported, by its number alone.
const StepTitle kStepTitles[] = {
    {step::kAppVersion, "version of the application"},
    {step::kPresence, "presence of the module"},
    {step::kBootVersion, "bootloader identification"},
    {step::kMemoryErase, "memory erasing"},
    {step::kInvitation, "invitation to programming"},
    {step::kProgramLine, "flash programming"},
    {step::kResetToApplication, "reset into the application"},
    {step::kRemoveEvents, "events removal"},
};

// "step 27 (flash programming)": the number for the log and the manual, the
// title for whoever reads neither.
std::string stepName(std::uint8_t code) {
    // The code is promoted to int here, so 27 becomes the text "27" and not a single character.
    std::string name = "step " + std::to_string(code);
    for (const StepTitle& row : kStepTitles)
        if (row.code == code) return name + " (" + row.title + ")";
    return name;
}

// From the erase on, the application is gone until the last line is written.
bool moduleInBootloader(std::uint8_t code) {
    // Both ends are included, and so is any code numbered between them, with or without a title. A
    // step code added inside this range gets the bootloader advice as well.
    return code >= step::kMemoryErase && code <= step::kLastProgramming;
}

// The bootloader range is tested first, because there the application is already erased and only a
// new run helps. The version step comes before the presence steps since no switch to the
// bootloader has been requested yet. Any step left over gets the plain advice to check the line.
std::string nextAction(std::uint8_t code) {
    if (moduleInBootloader(code)) return kInBootloader;
    if (code == step::kAppVersion) return kNoVersion;
    if (code >= step::kPresence && code <= step::kBootVersion) return kMayBeInBootloader;
    return kCheckLine;
}

}  // namespace

std::string portOpenReason(const std::string& port, serialio::OpenFailure kind, const std::string& openError) {
    using serialio::OpenFailure;
    // Tested before the kind of failure: without a name the texts below would have a gap where the
    // port belongs.
    if (port.empty()) return "No port was chosen: choose the port the module is wired to from the list";
    switch (kind) {
        case OpenFailure::Absent:
            return "Port " + port + " does not exist: check that the serial adapter is plugged in and choose "
                   "the port again";
        case OpenFailure::InUse:
            return "Port " + port + " is in use by another program: close that program, then try again";
        case OpenFailure::PermissionDenied:
            return "No permission to open port " + port +
                   ": add the user to the dialout group (usermod -aG dialout USER), log in again, then try again";
        case OpenFailure::NotSerial:
            return port + " is not a serial port: choose the port the module is wired to";
        // Neither kind has a cause of its own to name, so both leave the switch for the general
        // text, which quotes the port's own words.
        case OpenFailure::None:
        case OpenFailure::Other: break;
    }
    // The parentheses appear only when there are words to put in them.
    return "Cannot open port " + port + (openError.empty() ? "" : " (" + openError + ")") +
           ": check the port, then try again";
}

// Which fields of the report are read depends on the failure: the port fields for an unopened
// port, the status byte for a refusal, the line numbers for a lost line, and the step for the
// others. Whoever sets a failure must fill in the matching fields.
std::string failureReason(const RunReport& r) {
    switch (r.failure) {
        // tellReason drops an empty reason, so a run without a failure adds nothing to the log or
        // the window.
        case RunFailure::None: return {};
        case RunFailure::PortNotOpened: return portOpenReason(r.port, r.openFailure, r.openError);
        case RunFailure::NoAnswer:
            return "No answer from the module at " + stepName(r.step) + ": " + nextAction(r.step);
        case RunFailure::WrongAnswer:
            return "The module answered at " + stepName(r.step) +
                   ", but not with the awaited reply (another device on the line, or a package not meant for "
                   "this module?): " + nextAction(r.step);
        case RunFailure::Refused:
            return "The module's bootloader refused the programming (status " + hexByte(r.statusByte) +
                   ", expected 0x0F): switch the module off and on, then run again";
        case RunFailure::HungUp:
            // A hang-up can happen at any step, so the ending is chosen by whether the application
            // was already erased.
            return "The serial line hung up at " + stepName(r.step) +
                   ", as when the adapter is unplugged: reconnect it and choose the port again; " +
                   (moduleInBootloader(r.step) ? std::string(kInBootloader) : std::string("then run again"));
        case RunFailure::LineLost:
            return "Line " + std::to_string(r.line) + " of " + std::to_string(r.lineCount) +
                   " lost: the module did not acknowledge it; " + kInBootloader;
        case RunFailure::Internal:
            return "Internal failure at " + stepName(r.step) + ": see the log; nothing more was sent";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// Takes the step where the engine stands, not the failed step of a report, because an abort is no
// failure.
std::string userAbortReason(std::uint8_t engineStep) {
    std::string reason = "Programming aborted by the user";
    if (moduleInBootloader(engineStep))
        reason += ": the module is left in its bootloader, and the next run programs it";
    return reason;
}

std::string runStillEndingReason() {
    return "The last run has not ended yet: wait a moment, press Start again, then Next";
}

std::string eventsNotRemovedReason() {
    return "The events stored in the module were NOT removed: it did not confirm the removal at step " +
           std::to_string(step::kRemoveEvents) +
           ". They do not suit the new firmware: have them cleared before the module is used";
}

bool ispStageFailed(const IspStageResult& result) {
    switch (result.outcome) {
        case IspStageOutcome::NotRun: return false;
        case IspStageOutcome::Exited:
            // An empty exitCode compares unequal to both values, so a tool that exited without a
            // recorded code counts as failed.
            return result.exitCode != static_cast<int>(IspExitCode::Completed) &&
                   result.exitCode != static_cast<int>(IspExitCode::SameVersion);
        default: return true;
    }
}

const RepeatAdvice& wizardRepeatAdvice() {
    // Built on the first call and kept until the program ends, so the returned reference can serve
    // as a default argument. Both texts start with a verb, to fit after "then".
    static const RepeatAdvice advice{"run again and answer No, then Yes to \"Programming ISP?\" to repeat the ISP stage",
                                     "run again to program it"};
    return advice;
}

std::string ispFailureReason(const IspStageResult& result, const std::string& port, bool resetNotAcknowledged,
                             const RepeatAdvice& advice) {
    // Completed and SameVersion end here, so the switches below need no case for them.
    if (!ispStageFailed(result)) return {};
    const std::string& again = advice.ispOnly;
    switch (result.outcome) {
        case IspStageOutcome::CopyFailed:
            return "The ISP tool could not be written to a temporary file (see the log): free disk space or fix "
                   "the temporary directory, then " + again;
        case IspStageOutcome::StartFailed:
            return "The system refused to start the ISP tool (see the log): " + again;
        case IspStageOutcome::NoExitCode:
            return "The ISP tool ended abnormally, without a result: the ISP stage is not done; " + again;
        case IspStageOutcome::Stopped:
            return "The ISP tool did not finish in time and was stopped: the ISP stage is not done; check the "
                   "wire and the module's power, then " + again;
        // Only an exited tool gets past this switch; its exit code decides the rest.
        default: break;
    }
    // A missing code becomes -1, which gives the switch a number to work on.
    const int code = result.exitCode.value_or(-1);
    switch (static_cast<IspExitCode>(code)) {
        case IspExitCode::AnotherError: return "The ISP tool reported an error: " + again;
        case IspExitCode::CorruptedProgramFile:
            return "The ISP tool's program file is corrupted: install this program again, then " + again;
        case IspExitCode::PortOpenError:
            return "The ISP tool could not open port " + port + ": close any program that uses it, then " + again;
        case IspExitCode::NoCommunication:
            // The stage alone would only ask a bootloader again.
            if (resetNotAcknowledged)
                return "The ISP tool got no answer from the module, whose reset into its application was never "
                       "acknowledged: it may still sit in its bootloader; check the wire and the module's power, "
                       "then " + advice.wholeRun;
            return "The ISP tool got no answer from the module: check the wire and the module's power, then " +
                   again;
        case IspExitCode::ProgrammingError:
            return "ISP programming failed: " + again + "; if it fails again, the module needs service";
        default: break;
    }
    // A code that matches no case is printed as a number, and the stage is treated as not done.
    return "The ISP tool ended with the unknown code " + std::to_string(code) +
           ": its result is not known and the ISP stage is not done; " + again;
}

}  // namespace vurn
