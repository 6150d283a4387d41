// flashvurn480-cli: the programming run of the wizard, for scripts and the
// production line.
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "UDataMod.h"
#include "async64.h"
#include "cli_options.h"
#include "console.h"
#include "delivery.h"
#include "escaped_bytes.h"
#include "json_progress.h"
#include "log_target.h"
#include "module_info.h"
#include "outbox.h"
#include "package.h"
#include "package_signature.h"
#include "port_run.h"
#include "production_line.h"
#include "port_list.h"
#include "run_outcome.h"
#include "site_records.h"
#include "terminal_bridge.h"
#include "trust_folders.h"
#include "trust_store.h"
#include "tool_version.h"

namespace vurn {
namespace {

const char* const kProgram = "flashvurn480-cli: ";

// The keys a package's signature is checked with: the trusted-keys folders
// and every --trust. False once the reason is printed.
bool loadTrust(const CliOptions& options, TrustStore& store) {
    store = loadTrustStore(systemTrustFolders());
    for (const std::string& skipped : store.skipped) std::cerr << kProgram << "trusted key not used: " << skipped << "\n";
    for (const std::string& path : options.trustedKeys) {
        std::string error;
        if (!addTrustedKeyFile(store, path, error)) {
            std::cerr << kProgram << error << "\n";
            return false;
        }
    }
    if (options.requireSigned && store.signedOnlyBy.empty()) store.signedOnlyBy = "--require-signed";
    return true;
}

// The package, its signature checked and the package loaded and checked
// whole. False once the reason is printed.
bool loadPackage(TFirmWare& firmware, const std::string& path, TrustStore trust) {
    firmware.setFileCheck(packageSignatureCheck(std::move(trust)));
    digestPackageBytes(firmware);
    // The reader's messages name no file; a script that tries several
    // packages must see which one was refused.
    const std::string which = (path.empty() ? std::string("the built-in package") : path) + ": ";
    bool told = false;
    firmware.setMessageSink([&](const std::string& message) {
        told = true;
        std::cerr << kProgram << which << message << "\n";
    });
    try {
        if (!firmware.LoadPackage(path)) {
            if (!told) std::cerr << kProgram << which << "the firmware package is not valid for this module: "
                                 << firmware.refusalReason() << "\n";
            return false;
        }
    } catch (const std::exception& e) {
        std::cerr << kProgram << e.what() << "\n";
        return false;
    }
    if (!LineList) {
        std::cerr << kProgram << "the firmware package holds no data lines\n";
        return false;
    }
    return true;
}

// How long a program that ends waits for the records it made to reach the
// service; they wait in the outbox if they do not.
constexpr std::chrono::seconds kDeliveryGrace{5};

RecordsOverrides recordsOverrides(const CliOptions& options) {
    return {options.recordsServer, options.recordsTokenFile};
}

// The records still waiting as the program ends, and how they will go.
void tellWaitingRecords(SiteRecords& records) {
    const SiteRecords::DeliveryEnd end = records.finishDelivery(kDeliveryGrace);
    if (end.waiting == 0) return;
    if (!end.failure.empty()) std::cerr << kProgram << end.failure << "\n";
    std::cerr << kProgram << waitingMessage(end.waiting) << "\n";
}

// --deliver-records: everything that waits, now, in this thread.
int deliverRecords(const CliOptions& options) {
    SiteRecords records(settingsFolders(), recordsOverrides(options));
    for (const std::string& problem : records.problems()) std::cerr << kProgram << problem << "\n";
    if (!records.delivery()) {
        std::cerr << kProgram << "no records service is set: give --records-server URL and --records-token-file "
                                 "FILE, or set server and token-file in records.conf (docs/records.md)\n";
        return kExitUsage;
    }
    const DeliveryReport report = deliverWaiting(*records.delivery());
    std::cout << report.delivered << (report.delivered == 1 ? " record" : " records")
              << " delivered to the records service";
    // A resend is harmless, but worth seeing: the station's memory of what
    // went was lost or the service's answer did not arrive.
    if (report.storedBefore > 0) std::cout << " (" << report.storedBefore << " of them stored already)";
    std::cout << "\n";
    if (report.setAside > 0)
        std::cerr << kProgram << report.setAside << " record(s) can never be delivered; they were set aside with "
                  << "the reason in " << Outbox(records.delivery()->recordsFile).refusedFile() << "\n";
    // A token file refused at start is refused again here: told once.
    const auto toldAlready = [&](const std::string& failure) {
        for (const std::string& problem : records.problems())
            if (problem.starts_with(failure)) return true;
        return false;
    };
    if (report.failure && !toldAlready(*report.failure)) std::cerr << kProgram << *report.failure << "\n";
    if (report.waiting == 0) return kExitProgrammed;
    std::cerr << kProgram << waitingMessage(report.waiting) << "\n";
    return kExitRecordsWaiting;
}

int run(const CliOptions& options) {
    if (const std::string clash = logTargetClash(options.logPath, options.port, options.packagePath); !clash.empty()) {
        std::cerr << kProgram << clash << "\n";
        return kExitUsage;
    }
    TFirmWare firmware;
    FirmWare = &firmware;
    TrustStore trust;
    if (!loadTrust(options, trust)) return kExitUsage;
    if (!loadPackage(firmware, options.packagePath, std::move(trust))) return kExitInvalidPackage;
    if (!ispToolCarried()) {
        std::cerr << kProgram << "this program carries no ISP tool\n";
        return kExitInternal;
    }
    // With --progress json standard output carries the JSON lines alone;
    // what people read goes to standard error.
    const bool json = options.progress == ProgressFormat::Json;
    std::ostream& text = json ? std::cerr : std::cout;
    JsonProgress jsonOut(std::cout);
    SiteRecords records(settingsFolders(), recordsOverrides(options));
    for (const std::string& problem : records.problems()) std::cerr << kProgram << problem << "\n";
    RecordSetup record{options.station            ? "station"
                       : options.productionLine() ? "line"
                                                  : "cli",
                       records.station(), options.operatorName.empty() ? records.operatorName() : options.operatorName,
                       options.moduleId, "", answeredBy(options.answer), records.liveEvents()};
    if (options.productionLine()) {
        holdInterrupts();
        // The board moves the cursor up, which takes escape sequences.
        LineSurroundings around{text, std::cerr, !json && stdoutLineRewrite() == LineRewrite::Escapes,
                                waitForInterrupt, {}, {}, json ? &jsonOut : nullptr, &records, record, {}};
        const int code = runProductionLine(options, firmware, *LineList, around);
        tellWaitingRecords(records);
        return code;
    }
    OutputFile logFile;
    if (!options.logPath.empty()) {
        std::string error;
        const std::string firstLine = "flashvurn480-cli: port " + options.port + ", package " +
                                      (options.packagePath.empty() ? "built-in" : options.packagePath);
        if (!openLog(options.logPath, firstLine, {options.port, options.packagePath}, logFile, error)) {
            std::cerr << kProgram << error << "\n";
            return kExitUsage;
        }
    }
    if (options.info)
        return showModuleInfo(options.port, firmware.GetInfo(), LineList->size(), std::cout, std::cerr,
                              logFile.isOpen() ? &logFile.stream() : nullptr);

    holdInterrupts();
    // Told at the end, if records still wait then: a line in the middle would
    // tear the run's progress line.
    records.startDelivery({});
    TerminalBridge::Settings settings;
    settings.portName = options.port;
    settings.answer = options.answer;
    settings.quiet = options.quiet;
    settings.progress = json ? LineRewrite::None : stdoutLineRewrite();
    settings.echoAnswers = !stdinIsTerminal();
    settings.totalBytes = frameBytes(*LineList);
    const auto wrap = [&](TerminalBridge& inner) -> std::unique_ptr<WizardBridge> {
        if (!json) return nullptr;
        return std::make_unique<RunEventsBridge>(
            inner, jsonOut, systemClock(),
            RunEventsBridge::Settings{[port = options.port] { return port; }, settings.totalBytes,
                                      answeredBy(options.answer)});
    };
    PortRun run(firmware, *LineList, settings, text, logFile.isOpen() ? &logFile.stream() : nullptr, record, wrap);
    if (!options.quiet)
        run.bridge().say(packageBanner(firmware.GetInfo(), LineList->size(), "port " + options.port, options.answer,
                                       false));
    run.onWorkerFinished(wakeInterruptWait);
    const RunEnd end = run.supervise(waitForInterrupt, nullptr, json ? &jsonOut : nullptr);
    (end.outcome.exitCode == kExitProgrammed ? text : std::cerr) << end.outcome.message << std::endl;
    // The outcome stays the module's: a record that could not be kept is
    // told beside it.
    if (std::string error; !records.keep(end.record, error)) std::cerr << kProgram << error << "\n";
    tellWaitingRecords(records);
    return end.outcome.exitCode;
}

int listPorts() {
    const std::vector<SerialPortInfo> ports = listSerialPorts();
    // Nothing on stdout then, so that a script sees an empty list; a person
    // is told why there is nothing.
    if (ports.empty()) std::cerr << kProgram << "no serial ports found\n";
    for (const SerialPortInfo& port : ports)
        std::cout << port.path << (port.description.empty() ? "" : "  " + port.description) << "\n";
    return 0;
}

}  // namespace
}  // namespace vurn

int main(int argc, char** argv) {
    using namespace vurn;
    // Before anything is printed: `--info | head -1` must still end with
    // the module's answer as its exit code.
    ignoreBrokenPipe();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (printVersionIfAsked(args, "flashvurn480-cli", std::cout)) return 0;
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
    if (options.listPorts) return listPorts();
    try {
        if (options.deliverRecords) return deliverRecords(options);
        return run(options);
    } catch (const std::exception& e) {
        std::cerr << kProgram << "unexpected failure: " << e.what() << "\n";
        return kExitInternal;
    }
}
