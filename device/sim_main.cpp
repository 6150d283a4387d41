// vurn480-sim: a simulated VURN-480 module on a pseudo-terminal.
#include "pseudo_terminal.h"
#include "sim_options.h"
#include "tool_version.h"
#include "vurn480_module.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

std::atomic<bool> stopRequested{false};

void onStopSignal(int) { stopRequested = true; }

void installStopHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a signal must end the wait in poll at once.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    f.close();
    return static_cast<bool>(f);
}

// The longest the loop sleeps: also how soon a signal or a stale exclusive
// mark is seen when nothing else happens.
constexpr std::uint32_t kIdleWaitMs = 20;
constexpr int kDrainWaitMs = 3000;
constexpr int kDrainSettleMs = 200;

// The system clock's millisecond tick with the nanoseconds inside it.
struct FineTime {
    std::int64_t ns = 0;
    std::uint32_t ms() const { return static_cast<std::uint32_t>(ns / 1000000); }
    std::uint32_t subMs() const { return static_cast<std::uint32_t>(ns % 1000000); }
};

FineTime fineNow() {
    using namespace std::chrono;
    return {duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vurn;
    SimOptions opt;
    std::string error;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (printVersionIfAsked(args, "vurn480-sim", std::cout)) return 0;
    if (!parseSimOptions(args, opt, error)) {
        std::cerr << "vurn480-sim: " << error << "\n" << simUsage();
        return 2;
    }
    if (opt.help) {
        std::cout << simUsage();
        return 0;
    }

    std::ofstream reportFile;
    if (!opt.report.empty()) {
        reportFile.open(opt.report, std::ios::trunc);
        if (!reportFile) {
            std::cerr << "vurn480-sim: cannot write the report " << opt.report << "\n";
            return 1;
        }
    }
    auto pty = PseudoTerminal::create(error);
    if (!pty) {
        std::cerr << "vurn480-sim: " << error << "\n";
        return 1;
    }
    if (!opt.link.empty() && !linkSlave(opt.link, pty->slavePath(), error)) {
        std::cerr << "vurn480-sim: " << error << "\n";
        return 1;
    }
    installStopHandlers();
    std::cout << pty->slavePath() << std::endl;

    Vurn480Module module(opt.module);
    if (reportFile.is_open()) {
        module.setReportSink([&reportFile](const std::string& line) { reportFile << line << '\n' << std::flush; });
    }
    // The module is paced on the nanosecond: a line paced in whole
    // milliseconds would add up to two of them to every exchange.
    FineTime given = fineNow();
    std::string pending;  // due bytes the line has not taken yet
    int status = 0;
    while (!stopRequested) {
        std::int64_t waitUs = kIdleWaitMs * 1000;
        if (auto ns = module.nsToNextDue()) {
            const std::int64_t since = (fineNow().ns - given.ns) / 1000;
            waitUs = std::min<std::int64_t>(waitUs, static_cast<std::int64_t>((*ns + 999) / 1000) - since);
        }
        if (!pending.empty()) waitUs = std::min<std::int64_t>(waitUs, 5000);
        std::string in;
        if (!pty->readSome(in, std::max<std::int64_t>(waitUs, 0), error)) {
            std::cerr << "vurn480-sim: " << error << "\n";
            status = 1;
            break;
        }
        given = fineNow();
        if (!in.empty()) module.receive(in, given.ms(), given.subMs());
        pending += module.takeOutput(given.ms(), given.subMs());
        if (module.hungUp()) {
            pty->closeMaster();
            std::cerr << "vurn480-sim: hung up the line as the fault asked\n";
            break;
        }
        if (!pending.empty() && !pty->writeSome(pending, error)) {
            std::cerr << "vurn480-sim: " << error << "\n";
            status = 1;
            break;
        }
        pty->clearStaleExclusive();
        if (opt.exitAfterIsp && module.ispFinished() && pending.empty() && !module.nextDueMs()) break;
    }
    // Closing the master flushes what the host has not read yet, so give it
    // a moment to take the last answer. Bytes written to the master reach the
    // host's queue a little later, so an empty queue counts only after a
    // short settling time.
    for (int waited = 0; waited < kDrainWaitMs && !stopRequested; waited += 10) {
        if (waited >= kDrainSettleMs && pty->unreadByHost() == 0) break;
        std::string ignored;
        pty->readSome(ignored, 10000, error);
    }

    if (!opt.flashOut.empty() && !writeFile(opt.flashOut, module.flash().toIntelHex())) {
        std::cerr << "vurn480-sim: cannot write " << opt.flashOut << "\n";
        status = 1;
    }
    if (!opt.link.empty()) unlinkSlave(opt.link, pty->slavePath());
    return status;
}
