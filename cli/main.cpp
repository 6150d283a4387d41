// flashvurn480-cli: the programming run of the wizard, for scripts and the
// production line.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "UDataMod.h"
#include "async64.h"
#include "cli_options.h"
#include "console.h"
#include "gui_queue_thread.h"
#include "isp_tool_stage.h"
#include "package.h"
#include "resources.h"
#include "run_outcome.h"
#include "terminal_bridge.h"

namespace vurn {
namespace {

const char* const kProgram = "flashvurn480-cli: ";

std::size_t frameBytes(const TLineList& lines) {
    std::size_t total = 0;
    for (const auto& line : lines) total += 5 + line.Line.size();
    return total;
}

// Ctrl-C while the module is being programmed: the wizard's abort. Outside
// those steps there is nothing the user can safely stop.
bool handleInterrupt(TDataMod& mod, TerminalBridge& bridge, GuiThread& gui) {
    const std::uint8_t shown = bridge.lastShownStep();
    if (shown == 36) {
        bridge.say("The ISP stage is running and cannot be interrupted; it ends by itself.");
        return false;
    }
    if (shown < 8 || shown > 30) return false;
    bridge.abandonQuestions();
    bridge.say("Termintation of programming will make the device unusable !");
    runOnGuiThread(gui, [&] {
        const std::uint8_t now = bridge.lastShownStep();
        if (now < 8 || now > 30) return;
        mod.breakProc();
        bridge.showStep(1);
    });
    return true;
}

int run(const CliOptions& options) {
    TFirmWare firmware;
    FirmWare = &firmware;
    firmware.setMessageSink([](const std::string& message) { std::cerr << kProgram << message << "\n"; });
    try {
        if (!firmware.LoadPackage(options.packagePath)) {
            std::cerr << kProgram << "the firmware package is not valid for this module\n";
            return kExitInvalidPackage;
        }
    } catch (const std::exception& e) {
        std::cerr << kProgram << e.what() << "\n";
        return kExitInvalidPackage;
    }
    if (!LineList) {
        std::cerr << kProgram << "the firmware package holds no data lines\n";
        return kExitInvalidPackage;
    }
    const auto tool = findResource("RC_VURNH");
    if (!tool) {
        std::cerr << kProgram << "this program carries no ISP tool\n";
        return kExitInternal;
    }
    std::ofstream logFile;
    if (!options.logPath.empty()) {
        logFile.open(options.logPath, std::ios::out | std::ios::trunc);
        if (!logFile) {
            std::cerr << kProgram << "cannot write the log file " << options.logPath << "\n";
            return kExitUsage;
        }
    }

    holdInterrupts();
    GuiQueueThread gui;
    TComm64 comm(gui);
    comm.setDeviceName(options.port);
    TerminalBridge::Settings settings;
    settings.portName = options.port;
    settings.answer = options.answer;
    settings.quiet = options.quiet;
    settings.progressInPlace = stdoutIsTerminal();
    settings.echoAnswers = !stdinIsTerminal();
    settings.totalBytes = frameBytes(*LineList);
    TerminalBridge bridge(gui, systemClock(), settings, std::cout, logFile.is_open() ? &logFile : nullptr,
                          readConsoleLine);
    IspToolStage isp(comm, bridge, systemClock(), *tool);

    RunFacts facts;
    {
        TDataMod mod(comm, bridge, systemClock(), firmware, *LineList, isp);
        const TFirmInfo info = firmware.GetInfo();
        if (!options.quiet)
            bridge.say("FlashVurn480: package " + info.Version + (info.Source == 1 ? " (built-in)" : " from " + info.FileName) +
                       ", " + std::to_string(LineList->size()) + " lines, port " + options.port);
        bool started = false;
        runOnGuiThread(gui, [&] {
            bridge.showStep(7);
            started = mod.startProc();
            if (!started) bridge.showStep(2);
        });
        if (started) {
            while (mod.workerActive()) {
                if (waitForInterrupt(100) && handleInterrupt(mod, bridge, gui)) facts.aborted = true;
            }
            mod.waitForWorker();
        }
        facts.report = mod.runReport();
        facts.engineStep = mod.getStep();
        facts.flashProgrammed = bridge.everShown(30);
        facts.eventsNotRemoved = mod.eventsNotRemoved;
        facts.isp = isp.lastResult();
        facts.ispPanel = bridge.ispPanel();
        runOnGuiThread(gui, [&] { comm.Close(); });
    }
    const RunOutcome outcome = decideOutcome(facts);
    (outcome.exitCode == kExitProgrammed ? std::cout : std::cerr) << outcome.message << std::endl;
    return outcome.exitCode;
}

}  // namespace
}  // namespace vurn

int main(int argc, char** argv) {
    using namespace vurn;
    const std::vector<std::string> args(argv + 1, argv + argc);
    CliOptions options;
    std::string error;
    if (!parseCliOptions(args, options, error)) {
        std::cerr << kProgram << error << "\n" << cliUsage();
        return kExitUsage;
    }
    if (options.help) {
        std::cout << cliUsage();
        return 0;
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::cerr << kProgram << "unexpected failure: " << e.what() << "\n";
        return kExitInternal;
    }
}
