// vurn480-sim: simulated VURN-480 modules, each on a pseudo-terminal of its
// own, all served by one event loop.
#include "module_line.h"
#include "pseudo_terminal.h"
#include "sim_options.h"
#include "tool_version.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <limits>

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

// The longest the loop sleeps: also how soon a signal is seen when nothing
// else happens.
constexpr std::int64_t kIdleWaitUs = 20000;
constexpr std::int64_t kDrainWaitUs = 3000000;
constexpr std::int64_t kDrainSettleUs = 200000;
constexpr std::int64_t kDrainStepUs = 10000;

using Lines = std::vector<std::unique_ptr<vurn::ModuleLine>>;

// The lines still served, for one wait.
std::vector<vurn::PseudoTerminal*> liveTerminals(const Lines& lines, std::vector<vurn::ModuleLine*>& owners) {
    std::vector<vurn::PseudoTerminal*> terminals;
    owners.clear();
    for (const auto& line : lines) {
        if (!line->live()) continue;
        terminals.push_back(&line->terminal());
        owners.push_back(line.get());
    }
    return terminals;
}

// Serves every line until a signal, until none is left to serve, or (with
// `exitAfterIsp`) until each line's ISP stage is over. False when waiting
// itself failed.
bool serve(Lines& lines, bool exitAfterIsp) {
    std::vector<vurn::ModuleLine*> owners;
    std::vector<bool> readable;
    std::string error;
    while (!stopRequested) {
        const auto terminals = liveTerminals(lines, owners);
        if (terminals.empty()) return true;
        if (exitAfterIsp && std::all_of(owners.begin(), owners.end(), [](auto* l) { return l->ispOver(); }))
            return true;
        std::int64_t wake = std::numeric_limits<std::int64_t>::max();
        for (auto* line : owners) wake = std::min(wake, line->wakeNs());
        const std::int64_t waitUs = std::min(kIdleWaitUs, (wake - vurn::fineNowNs() + 999) / 1000);
        if (!vurn::PseudoTerminal::waitForHosts(terminals, waitUs, readable, error)) {
            std::cerr << "vurn480-sim: " << error << "\n";
            return false;
        }
        const std::int64_t now = vurn::fineNowNs();
        for (std::size_t k = 0; k < owners.size(); ++k)
            if (readable[k] || owners[k]->wakeNs() <= now) owners[k]->serve(readable[k]);
    }
    return true;
}

// Closing a master flushes what its host has not read yet, so give the hosts
// a moment to take the last answers. Bytes written to a master reach the
// host's queue a little later, so an empty queue counts only after a short
// settling time.
void drain(const Lines& lines) {
    std::vector<vurn::ModuleLine*> owners;
    std::vector<bool> readable;
    std::string error;
    for (std::int64_t waited = 0; waited < kDrainWaitUs && !stopRequested; waited += kDrainStepUs) {
        const auto terminals = liveTerminals(lines, owners);
        const bool allRead = std::all_of(terminals.begin(), terminals.end(),
                                         [](auto* t) { return t->unreadByHost() == 0; });
        if (terminals.empty() || (waited >= kDrainSettleUs && allRead)) return;
        if (!vurn::PseudoTerminal::waitForHosts(terminals, kDrainStepUs, readable, error)) return;
        for (std::size_t k = 0; k < terminals.size(); ++k) {
            std::string ignored;
            if (readable[k]) terminals[k]->readAvailable(ignored, error);
        }
    }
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

    Lines lines;
    for (std::size_t k = 0; k < opt.modules.size(); ++k) {
        const std::string name = opt.modules.size() > 1 ? "module " + std::to_string(k + 1) : "";
        auto line = ModuleLine::open(opt.modules[k], name, error);
        if (!line) {
            std::cerr << "vurn480-sim: " << (name.empty() ? "" : name + ": ") << error << "\n";
            return 1;
        }
        lines.push_back(std::move(line));
    }
    installStopHandlers();
    // Every line is ready before the first path is printed, so a reader of
    // the first line may use any of them.
    std::string paths;
    for (const auto& line : lines) paths += line->slavePath() + "\n";
    std::cout << paths << std::flush;

    int status = serve(lines, opt.exitAfterIsp) ? 0 : 1;
    drain(lines);
    for (auto& line : lines) {
        if (line->broken()) status = 1;
        if (!line->writeFlash()) status = 1;
    }
    return status;
}
