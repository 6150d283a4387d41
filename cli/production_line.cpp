/*
 * Runs one thread per port, each programming its modules in turn, while the calling thread watches
 * for an interrupt and prints the table at the end. prepare has to succeed before run, because it
 * checks the paths and creates the lanes the threads work on. A lane's records belong to its own
 * thread until the join; after that the table and the exit code read them without a lock. The stop
 * flag carries the interrupt to the lanes: it ends their waits for a module or a label, and a run
 * in progress takes it as one Ctrl-C.
 */
#include "production_line.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "board_bridge.h"
#include "escaped_bytes.h"
#include "module_record.h"
#include "console.h"
#include "port_log_name.h"
#include "port_run.h"
#include "progress_board.h"
#include "results_log.h"
#include "run_outcome.h"
#include "same_file.h"
#include "wake_signal.h"

namespace vurn {
namespace {

const char* const kProgram = "flashvurn480-cli: ";

struct Lane {
    std::size_t index = 0;
    std::string port;
    std::string logPath;  // "" without --log-dir
    OutputFile log;
    std::vector<ModuleRecord> records;
};

class Line {
public:
    // Quiet wins over inPlace, so a quiet run on a terminal does not draw in place.
    Line(const CliOptions& options, const TFirmWare& firmware, const TLineList& lines, LineSurroundings& around)
        : options_(options), firmware_(firmware), lines_(lines), around_(around),
          board_(options.ports, around.out,
                 options.quiet    ? BoardStyle::Quiet
                 : around.inPlace ? BoardStyle::InPlace
                                  : BoardStyle::Lines) {}

    bool prepare(std::string& error);
    int run();

private:
    void runLane(Lane& lane);
    ModuleRecord runModule(Lane& lane, const std::string& moduleId);
    std::optional<std::string> askModuleId(const Lane& lane);
    void keep(const ModuleRecord& record);
    void printTable();
    int exitCode() const;

    // These four are references: what they name must outlive the Line.
    const CliOptions& options_;
    const TFirmWare& firmware_;
    const TLineList& lines_;
    LineSurroundings& around_;
    ProgressBoard board_;
    ResultsLog results_;
    OutputFolder logFolder_;
    // Filled by prepare and left alone afterwards, since each thread holds a reference to its
    // element.
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::atomic<bool> stop_{false};
    std::mutex askLock_;  // one label asked at a time on the one terminal
    // Guards unwritten_ while lanes may add to it; printTable reads it after the join and needs no
    // lock.
    std::mutex unwrittenLock_;
    std::vector<std::string> unwritten_;  // why records did not reach their files
};

// A log or results file that is a port or the package would send text to a
// module or destroy the package.
std::string fileClash(const std::string& what, const std::string& path, const CliOptions& options) {
    // The first clash found is returned as the message; an empty string means there is none.
    for (const std::string& port : options.ports)
        if (sameFile(path, port)) return what + " " + path + " is the port " + port;
    if (sameFile(path, options.packagePath))
        return what + " " + path + " is the firmware package " + options.packagePath + "; it would be overwritten";
    return "";
}

// The files a log or results file is checked against once it is open.
std::vector<std::string> filesNotToWrite(const CliOptions& options) {
    std::vector<std::string> files = options.ports;
    files.push_back(options.packagePath);
    return files;
}

bool Line::prepare(std::string& error) {
    // Two spellings of one port (a by-id link and its tty) would have two
    // runs fight over one module.
    for (std::size_t i = 0; i < options_.ports.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (sameFile(options_.ports[i], options_.ports[j])) {
                error = "--port " + options_.ports[i] + " and --port " + options_.ports[j] +
                        " are the same port: two runs cannot share one";
                return false;
            }
    if (!options_.resultsPath.empty()) {
        // Compared by path before the file is opened, so a clash is told before a port or the
        // package is opened for writing.
        if (error = fileClash("the results file", options_.resultsPath, options_); !error.empty()) return false;
        if (!results_.open(options_.resultsPath, error, "the results file", filesNotToWrite(options_))) return false;
    }
    // Named in one call because a suffix depends on the ports before it: "/dev/a" and "/dev_a"
    // give "dev_a.log" and "dev_a-2.log". names[i] belongs to ports[i].
    const std::vector<std::string> names = portLogNames(options_.ports);
    if (!options_.logDir.empty() && !logFolder_.open(options_.logDir, error)) return false;
    for (std::size_t i = 0; i < options_.ports.size(); ++i) {
        auto lane = std::make_unique<Lane>();
        lane->index = i;
        lane->port = options_.ports[i];
        if (!options_.logDir.empty()) {
            const std::string path = (std::filesystem::path(options_.logDir) / names[i]).string();
            if (error = fileClash("the log file", path, options_); !error.empty()) return false;
            // Appended: a station restarted the next morning keeps the
            // record of the day before.
            if (!logFolder_.openFile(names[i], OutputMode::Append, lane->log, error,
                                     {filesNotToWrite(options_), "the log file of port " + lane->port}))
                return false;
            lane->logPath = path;
        }
        lanes_.push_back(std::move(lane));
    }
    return true;
}

ModuleRecord Line::runModule(Lane& lane, const std::string& moduleId) {
    // A stream without a buffer drops what is written to it; it stands in when the port has no
    // log.
    std::ostream nowhere(nullptr);
    std::ostream* log = lane.log.isOpen() ? &lane.log.stream() : nullptr;
    // Each module gets a heading line, since all runs of a station's port go into one log.
    if (log)
        *log << "flashvurn480-cli: " << utcNow() << " port " << lane.port << ", package "
             << (options_.packagePath.empty() ? "built-in" : options_.packagePath) << std::endl;
    TerminalBridge::Settings settings;
    settings.portName = lane.port;
    settings.answer = options_.answer;
    settings.totalBytes = frameBytes(lines_);
    // PortRun's constructor calls this with its terminal bridge. With JSON the events bridge goes
    // outermost and is handed the board's bridge; `shown` stays valid because moving the pointer
    // does not move the object.
    const auto wrap = [&](TerminalBridge& inner) -> std::unique_ptr<WizardBridge> {
        auto board = std::make_unique<BoardBridge>(inner, board_, lane.index, systemClock());
        if (!around_.json) return board;
        WizardBridge& shown = *board;
        return std::make_unique<RunEventsBridge>(
            shown, *around_.json, systemClock(),
            RunEventsBridge::Settings{[port = lane.port] { return port; }, settings.totalBytes,
                                      answeredBy(options_.answer)},
            std::move(board));
    };
    // Raised by the run's worker as it ends; declared first, so it outlives the run.
    WakeSignal ended;
    // Copied, because each run puts in its own module id while other lanes read the shared one.
    RecordSetup record = around_.record;
    record.moduleId = moduleId;
    // The ISP tool's own lines go into the port's log, as the stage's do.
    PortRun run(firmware_, lines_, settings, log ? *log : nowhere, log, std::move(record), wrap, around_.isp);
    // The line's one stop reaches each run once, as one Ctrl-C reaches a single run.
    bool stopSeen = false;
    run.onWorkerFinished([&] { ended.raise(); });
    // The line's stop is looked for every 100 ms; the run's end is heard at once.
    const auto stopArrived = [&](std::uint32_t ms) {
        ended.waitFor(std::chrono::milliseconds(std::min<std::uint32_t>(ms, 100)));
        // Saying true once is enough: supervise keeps an interrupt that came too early and offers
        // it again itself.
        if (!stop_ || stopSeen) return false;
        stopSeen = true;
        return true;
    };
    const RunEnd end = run.supervise(
        stopArrived,
        [&](Interrupt handled) {
            // supervise does not pass TooEarly on, so the other branch can only mean a refusal.
            if (handled == Interrupt::Aborted) board_.note(lane.port + ": aborted");
            else board_.note(lane.port + ": past programming; the run finishes by itself");
        },
        around_.json);
    run.bridge().say(end.outcome.message);
    return end.record;
}

std::optional<std::string> Line::askModuleId(const Lane& lane) {
    std::lock_guard<std::mutex> guard(askLock_);
    // Looked at once the lock is held: the stop may have come while this lane waited for another's
    // label to be typed.
    if (stop_) return std::nullopt;
    if (around_.askModuleId) return around_.askModuleId(lane.port, stop_);
    board_.note(lane.port + ": the module's label (Enter for none):");
    return readConsoleLine(stop_);
}

// Both files get the record; one that cannot be written is told, and the
// module's outcome stays what it was.
void Line::keep(const ModuleRecord& record) {
    const auto tell = [&](const std::string& error) {
        board_.note(kProgram + error);
        around_.err << kProgram << error << std::endl;
        // Held for the push alone, after the error has been told.
        std::lock_guard<std::mutex> guard(unwrittenLock_);
        unwritten_.push_back(error);
    };
    std::string error;
    if (!results_.append(record, error)) tell(error);
    // Tried even when the results file failed, so one bad file does not cost the other its record;
    // two failures leave two lines under the table.
    if (around_.records && !around_.records->keep(record, error)) tell(error);
}

void Line::runLane(Lane& lane) {
    // A copy, since the default `tell` filled in below names this lane's row on the board.
    StationWatch watch = around_.watch;
    if (!watch.ask) watch.ask = [](const std::string& port) { return askModule(port, 300); };
    // With both defaults a silent port is asked about every 1.1 s (twice 300 ms of listening, then
    // 500 ms), so three silences take about 3.3 s.
    if (!watch.pause) watch.pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };
    if (!watch.tell) watch.tell = [&](const std::string& state) { board_.show(lane.index, state); };
    // The first pass does not wait for a removal: a module already on the line when the station
    // starts is programmed at once.
    for (bool afterModule = false;; afterModule = true) {
        if (options_.station && !waitForNextModule(lane.port, afterModule, stop_, watch)) break;
        std::string moduleId = options_.moduleId;
        if (options_.askModuleId) {
            const std::optional<std::string> label = askModuleId(lane);
            // No value ends the lane, while an empty label is an answer and the run goes ahead
            // without one.
            if (!label) break;
            moduleId = *label;
        }
        ModuleRecord record = runModule(lane, moduleId);
        board_.show(lane.index, "done: " + std::to_string(record.exitCode) + " " + outcomeName(record.exitCode));
        // The record is not in the list yet, hence the plus one: the first module finds size 0 and
        // is called module 1.
        if (options_.station)
            board_.note(lane.port + ": module " + std::to_string(lane.records.size() + 1) + " done: " +
                        std::to_string(record.exitCode) + " " + outcomeName(record.exitCode) +
                        (record.reason.empty() ? "" : ": " + record.reason));
        keep(record);
        // Moved last, because the board's lines and keep still read it.
        lane.records.push_back(std::move(record));
        // An interrupted run is kept and listed before the stop ends the lane.
        if (!options_.station || stop_) break;
    }
}

int Line::run() {
    if (!options_.quiet)
        around_.out << packageBanner(firmware_.GetInfo(), lines_.size(),
                                     std::to_string(lanes_.size()) + (lanes_.size() == 1 ? " port" : " ports"),
                                     options_.answer, options_.station)
                    << std::endl;
    // Told above the board, which a line on standard error would tear.
    if (around_.records) around_.records->startDelivery([this](const std::string& notice) { board_.note(kProgram + notice); });
    std::atomic<std::size_t> running{lanes_.size()};
    std::vector<std::thread> threads;
    for (auto& lane : lanes_)
        threads.emplace_back([this, &lane, &running] {
            runLane(*lane);
            --running;
        });
    while (running > 0) {
        // The wait also paces this loop, at up to 100 ms a turn. Once stop_ is set, further
        // interrupts are taken and ignored.
        if (!around_.waitForInterrupt(100) || stop_) continue;
        stop_ = true;
        board_.note(options_.station ? "Interrupted: the station takes no further module; runs in progress end or "
                                       "are aborted"
                                     : "Interrupted: runs in progress end or are aborted");
    }
    // The count reaches zero slightly before the threads return; the join makes their records
    // readable here.
    for (std::thread& thread : threads) thread.join();
    // Notices leave the board before it closes. This handler holds the error stream and not the
    // Line, which ends when runProductionLine returns.
    if (around_.records)
        around_.records->startDelivery([&err = around_.err](const std::string& notice) { err << kProgram << notice << std::endl; });
    board_.close();
    printTable();
    return exitCode();
}

void Line::printTable() {
    // Four is the width of the heading "port"; longer port names widen the column.
    std::size_t portWidth = 4;
    for (const auto& lane : lanes_) portWidth = std::max(portWidth, lane->port.size());
    const auto row = [&](const std::string& port, const std::string& outcome, const std::string& time,
                         const std::string& before, const std::string& package) {
        // A row past 511 bytes is cut here, which is why reasons are printed separately below.
        char text[512];
        std::snprintf(text, sizeof text, "%-*s  %-28s  %8s  %-16s  %s", static_cast<int>(portWidth), port.c_str(),
                      outcome.c_str(), time.c_str(), before.c_str(), package.c_str());
        std::string line = text;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        around_.out << line << "\n";
    };
    if (!options_.quiet) around_.out << "\n";  // apart from the board above
    row("port", "outcome", "time", "module before", "package");
    std::size_t modules = 0;
    for (const auto& lane : lanes_)
        for (const ModuleRecord& r : lane->records) {
            // Counts over all lanes, so a station stopped before its first module gets the line
            // below instead of an empty table.
            ++modules;
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f s", r.seconds);
            row(r.port, std::to_string(r.exitCode) + " " + outcomeName(r.exitCode), seconds,
                r.moduleVersion.empty() ? "-" : r.moduleVersion + " " + r.moduleBuilt,
                escapedBytes(r.packageVersion) + " " + r.packageBuilt);
        }
    if (modules == 0) around_.out << "(no module was programmed)\n";
    for (const auto& lane : lanes_)
        for (const ModuleRecord& r : lane->records)
            if (!r.reason.empty()) around_.out << r.port << ": " << r.reason << "\n";
    for (const std::string& error : unwritten_) around_.out << error << "\n";
    around_.out << std::flush;
}

int Line::exitCode() const {
    // The ISP stage alone is what --isp-only asks for: a module that ended
    // so must not hide another's failure.
    const auto done = [](int code) { return code == kExitProgrammed || code == kExitIspOnly; };
    int first = kExitProgrammed;
    for (const auto& lane : lanes_)
        for (const ModuleRecord& r : lane->records) {
            // A failure returns at once, in port order and then module order: programmed, ISP
            // only, failure gives the failure's code.
            if (!done(r.exitCode)) return r.exitCode;
            if (first == kExitProgrammed) first = r.exitCode;
        }
    // Without a failure, an ISP-only end outranks programmed; with no module at all the result is
    // kExitProgrammed.
    return first;
}

}  // namespace

int runProductionLine(const CliOptions& options, const TFirmWare& firmware, const TLineList& lines,
                      LineSurroundings& around) {
    Line line(options, firmware, lines, around);
    std::string error;
    // A failure here comes before any thread starts, so no module has been touched and no table is
    // printed.
    if (!line.prepare(error)) {
        around.err << kProgram << error << std::endl;
        return kExitUsage;
    }
    return line.run();
}

}  // namespace vurn
