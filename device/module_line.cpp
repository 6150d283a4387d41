/*
 * Moves bytes between one pseudo-terminal and the simulated module behind it, and works out when
 * that must next happen. Each serve() takes one clock reading, feeds the host's bytes to the
 * module, gathers the output due by then in pending_ and writes what the terminal takes. It then
 * leaves a wake time for the event loop to sleep on. A hang-up or a terminal failure clears live_,
 * after which serve() returns at once.
 */
#include "module_line.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>

namespace vurn {
namespace {

constexpr std::int64_t kNsPerMs = 1000000;
// How often a line looks for a stale exclusive mark, and how soon output the
// line did not take is offered again.
constexpr std::int64_t kCheckEveryNs = 20 * kNsPerMs;
constexpr std::int64_t kRetryWriteNs = 5 * kNsPerMs;

// The module is paced on the nanosecond: a line paced in whole milliseconds
// would add up to two of them to every exchange.
std::uint32_t msOf(std::int64_t ns) { return static_cast<std::uint32_t>(ns / kNsPerMs); }
// The part msOf drops: 1234567 ns becomes 1 ms and 234567 ns.
std::uint32_t subMsOf(std::int64_t ns) { return static_cast<std::uint32_t>(ns % kNsPerMs); }

}  // namespace

std::int64_t fineNowNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Both wake times start at the present, so the first serve() is due at once.
ModuleLine::ModuleLine(const ModuleOptions& options, std::string name)
    : options_(options), name_(std::move(name)), module_(options.module), givenNs_(fineNowNs()),
      nextCheckNs_(givenNs_), wakeNs_(givenNs_) {}

std::unique_ptr<ModuleLine> ModuleLine::open(const ModuleOptions& options, std::string name, std::string& error) {
    std::unique_ptr<ModuleLine> line(new ModuleLine(options, std::move(name)));
    if (!options.report.empty()) {
        line->report_.open(options.report, std::ios::trunc);
        if (!line->report_) {
            error = "cannot write the report " + options.report;
            return nullptr;
        }
        // The sink points into the heap-held line, so it stays valid when the unique_ptr moves.
        line->module_.setReportSink([report = &line->report_](const std::string& event) {
            *report << event << '\n' << std::flush;
        });
    }
    line->pty_ = PseudoTerminal::create(error);
    if (!line->pty_) return nullptr;
    if (!options.link.empty()) {
        if (!linkSlave(options.link, line->pty_->slavePath(), error)) return nullptr;
        // Set only after linking worked, so the destructor leaves a link alone that this line did
        // not make.
        line->linked_ = true;
    }
    return line;
}

ModuleLine::~ModuleLine() {
    if (linked_) unlinkSlave(options_.link, pty_->slavePath());
}

void ModuleLine::say(const std::string& text) const {
    std::cerr << "vurn480-sim: " << (name_.empty() ? "" : name_ + ": ") << text << "\n";
}

std::int64_t ModuleLine::nextWakeNs() const {
    if (!live_) return std::numeric_limits<std::int64_t>::max();
    std::int64_t wake = nextCheckNs_;
    // The module counts from the time it was last given, not from the present.
    if (auto ns = module_.nsToNextDeadline()) wake = std::min(wake, givenNs_ + static_cast<std::int64_t>(*ns));
    if (!pending_.empty()) wake = std::min(wake, givenNs_ + kRetryWriteNs);
    return wake;
}

void ModuleLine::serve(bool readable) {
    if (!live_) return;
    std::string error;
    std::string in;
    if (readable && !pty_->readAvailable(in, error)) {
        say(error);
        live_ = false;
        broken_ = true;
        return;
    }
    givenNs_ = fineNowNs();
    if (!in.empty()) module_.receive(in, msOf(givenNs_), subMsOf(givenNs_));
    // Appending keeps new bytes behind those the terminal refused earlier.
    pending_ += module_.takeOutput(msOf(givenNs_), subMsOf(givenNs_));
    // Tested before writing, so a hang-up discards pending output; broken_ stays false because the
    // fault was asked for.
    if (module_.hungUp()) {
        pty_->closeMaster();
        say("hung up the line as the fault asked");
        live_ = false;
        return;
    }
    if (!pending_.empty() && !pty_->writeSome(pending_, error)) {
        say(error);
        live_ = false;
        broken_ = true;
        return;
    }
    if (givenNs_ >= nextCheckNs_) {
        pty_->clearStaleExclusive();
        nextCheckNs_ = givenNs_ + kCheckEveryNs;
    }
    wakeNs_ = nextWakeNs();
}

bool ModuleLine::ispOver() const { return module_.ispFinished() && pending_.empty() && !module_.nextDueMs(); }

bool ModuleLine::writeFlash() {
    if (options_.flashOut.empty()) return true;
    std::ofstream f(options_.flashOut, std::ios::binary | std::ios::trunc);
    f << module_.flash().toIntelHex();
    // Closing first flushes the buffer, so a late write error still shows in the test below.
    f.close();
    if (f) return true;
    say("cannot write " + options_.flashOut);
    return false;
}

}  // namespace vurn
