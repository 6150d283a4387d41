#include "isp_tool_stage.h"

#include <memory>

#include "isp_exit_code.h"
#include "isp_port_argument.h"
#include "run_report.h"
#include "step_codes.h"
#include "engine_texts.h"
#include "tool_process.h"

namespace vurn {
namespace {

// The panel keeps its own caption in front of the result.
const std::string kPanelPrefix = std::string(text::kIspProgramming) + " .";

struct PanelResult {
    const char* text;
    PanelColour colour;
};

// The tool's exit codes 0 to 6, in order.
const PanelResult kPanelResults[] = {
    {"Another error", PanelColour::Red},
    {"Corrupted program file", PanelColour::Red},
    {"    Error opening port COM !    ", PanelColour::Red},
    {"Lack of communication with the device", PanelColour::Red},
    {"ISP programing error", PanelColour::Red},
    {"Interrupted. The same program version", PanelColour::Yellow},
    {"ISP programming completed", PanelColour::Lime},
};

// Removes the copy and its directory however the stage is left.
struct CopyCleanup {
    std::string directory;
    std::string file;
    ~CopyCleanup() {
        if (!file.empty()) removeFile(file);
        if (!directory.empty()) removeDirectory(directory);
    }
};

}  // namespace

IspToolStage::IspToolStage(CommPort& comm, WizardBridge& wizard, Clock& clock,
                           ResourceData toolImage, IspToolStageOptions options)
    : comm_(comm), wizard_(wizard), clock_(clock), toolImage_(toolImage),
      options_(std::move(options)) {}

void IspToolStage::runIspStage() {
    runIspTool({toolPortArgument(comm_.DeviceName()), kAutoKeyword});
}

void IspToolStage::runIspTool(const std::vector<std::string>& arguments) {
    result_ = {};
    // The tool opens the port itself, and ports are opened without sharing.
    comm_.Close();

    CopyCleanup cleanup;
    std::string error;
    const std::string parent =
        options_.tempParent.empty() ? defaultTempParent() : options_.tempParent;
    const auto directory = makePrivateDirectory(parent, error);
    if (!directory) {
        reportCopyFailure(error);
        return;
    }
    cleanup.directory = *directory;
    const std::string copyPath = pathInDirectory(*directory, kToolFileName);
    wizard_.addLog(copyPath);

    if (toolImage_.data == nullptr || toolImage_.size == 0) {
        reportCopyFailure("the program carries no ISP tool");
        return;
    }
    cleanup.file = copyPath;
    if (!writeNewExecutable(copyPath, toolImage_.data, toolImage_.size, error)) {
        reportCopyFailure(error);
        return;
    }
    if (!fileExists(copyPath)) {
        reportCopyFailure(copyPath + " is gone after writing");
        return;
    }

    wizard_.showStep(step::kIspShown);
    clock_.sleepMs(options_.pauseMs);

    const auto tool = ChildProcess::start(copyPath, arguments, error);
    if (!tool) {
        // Left alone, the wizard would sit at step 36 as if the tool were
        // still at work; show it as the tool's failure instead.
        result_.outcome = IspStageOutcome::StartFailed;
        wizard_.addLog("runIspTool() " + error);
        // Step 2 marks the panel lit last, here the ISP panel at 36: shown
        // first, it leaves the tool's name standing, as reportResult does.
        wizard_.showStep(step::kFailed);
        wizard_.setIspPanel("VURNH.exe", PanelColour::Red);
        tellReason(wizard_, ispFailureReason(result_, comm_.DeviceName()));
        return;
    }

    // The tool's own lines belong to the log, beside the stage's; nothing
    // it writes can reach the user's output, or fail there.
    const auto toolSaid = [this](const std::string& line) { wizard_.addLog("runIspTool() VURNH: " + line); };
    const bool ended = tool->waitForExit(options_.startWaitMs, toolSaid) ||
                       tool->waitForExit(options_.exitWaitMs, toolSaid) ||
                       tool->waitForExit(options_.finalWaitMs, toolSaid);
    if (!ended) {
        // A tool that hangs would keep the serial port (and its copy) for good.
        tool->kill();
        tool->waitForExit(0, toolSaid);  // what it wrote before
        result_.outcome = IspStageOutcome::Stopped;
        wizard_.addLog("runIspTool() VURNH still running after the waits: stopped");
    } else if (const auto code = tool->exitCode()) {
        result_ = {IspStageOutcome::Exited, *code};
        wizard_.addLog("runIspTool() exit code " + std::to_string(*code));
    } else {
        result_.outcome = IspStageOutcome::NoExitCode;
        wizard_.addLog("runIspTool() VURNH ended without an exit code");
    }
    reportResult();
}

void IspToolStage::reportResult() {
    if (!ispStageFailed(result_)) {
        reportExitCode(*result_.exitCode);
        wizard_.showStep(step::kDisconnectWire);
        return;
    }
    // A stage without a good result must not end on the lime "Disconnect"
    // step, which reads as success: it rests at the error step instead, the
    // ISP panel red with what is known.
    if (result_.exitCode == static_cast<int>(IspExitCode::AnotherError)) {
        reportExitCode(*result_.exitCode);
    } else {
        wizard_.showStep(step::kFailed);
        wizard_.setIspPanel(failureCaption(), PanelColour::Red);
    }
    tellReason(wizard_, ispFailureReason(result_, comm_.DeviceName()));
}

std::string IspToolStage::failureCaption() const {
    switch (result_.outcome) {
        case IspStageOutcome::Stopped: return std::string(kPanelPrefix) + "Stopped, no result";
        case IspStageOutcome::NoExitCode: return std::string(kPanelPrefix) + "Ended without a result";
        default: break;
    }
    const int code = result_.exitCode.value_or(-1);
    if (code >= 0 && code <= static_cast<int>(IspExitCode::Completed))
        return std::string(kPanelPrefix) + kPanelResults[code].text;
    return std::string(kPanelPrefix) + "Unknown result " + std::to_string(code);
}

void IspToolStage::reportCopyFailure(const std::string& why) {
    result_.outcome = IspStageOutcome::CopyFailed;
    wizard_.addLog("runIspTool() " + why);
    wizard_.setIspPanel("VURNH.exe", PanelColour::Red);
    wizard_.showStep(step::kFailed);
    tellReason(wizard_, ispFailureReason(result_, comm_.DeviceName()));
}

void IspToolStage::reportExitCode(int code) {
    if (code < 0 || code > static_cast<int>(IspExitCode::Completed)) return;
    const PanelResult& result = kPanelResults[code];
    wizard_.setIspPanel(std::string(kPanelPrefix) + result.text, result.colour);
    if (code == static_cast<int>(IspExitCode::AnotherError)) wizard_.showStep(step::kFailed);
}

}  // namespace vurn
