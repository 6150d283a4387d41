// fault_sim: repeats or extends the random fault runs.
//   fault_sim --seed N [--verbose]         one run, with its plan and log
//   fault_sim --first N --count M          M runs from seed N, a summary
//   fault_sim --compare-waits [--first N --count M]
//       each of those runs (seeds 1 to 2000 by default), and every cut of the line over the small package,
//       once with the worker sleeping until the step's next timer and once
//       with its fixed poll rhythm: outcomes and frames side by side
//   fault_sim --compare-bursts [--first N --count M]
//       the same runs and cuts, once with every received byte waking the
//       worker and once only when the bytes can complete the step's reply:
//       the same end, none later; runs whose frames, ticks or log differ
//       are listed
//   fault_sim --send-times [--seed N]      when each frame went out under the
//       two waits (seed 0, the default: a clean run)
// Exit status: 0 when every run kept the invariants (and the two waits
// agreed), 1 otherwise, 2 for bad arguments.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "fault_run.h"

using namespace vurn::fault;

namespace {

bool number(const char* text, std::uint32_t& out) {
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, out);
    return *text != '\0' && ec == std::errc() && ptr == end;
}

int usage(const std::string& why) {
    std::cerr << "fault_sim: " << why << "\nusage: fault_sim --seed N [--verbose] | --first N --count M | --compare-waits [--first N --count M] |"
                 " --compare-bursts [--first N --count M] |"
                 " --send-times [--seed N]\n";
    return 2;
}

// What must not differ between the two waits.
bool sameEnd(const RunResult& a, const RunResult& b) {
    return a.outcome == b.outcome && a.finalStep == b.finalStep && a.failedAtStep == b.failedAtStep;
}

struct Tally {
    std::uint32_t runs = 0, sameOutcome = 0, sameFrames = 0, faster = 0, slower = 0;
    std::int64_t savedMs = 0;

    void add(const std::string& what, const RunResult& fixed, const RunResult& woken) {
        ++runs;
        const bool end = sameEnd(fixed, woken), frames = fixed.framesWritten == woken.framesWritten;
        sameOutcome += end;
        sameFrames += frames;
        faster += woken.elapsedMs < fixed.elapsedMs;
        slower += woken.elapsedMs > fixed.elapsedMs;
        savedMs += static_cast<std::int64_t>(fixed.elapsedMs) - woken.elapsedMs;
        if (!end || !woken.violations.empty())
            std::cout << what << ": fixed rhythm " << outcomeName(fixed.outcome) << " at step " << int{fixed.finalStep}
                      << ", timer waits " << outcomeName(woken.outcome) << " at step " << int{woken.finalStep}
                      << (woken.violations.empty() ? "" : ", " + woken.violations.front()) << '\n';
        else if (woken.elapsedMs > fixed.elapsedMs)
            std::cout << what << ": the same outcome " << woken.elapsedMs - fixed.elapsedMs
                      << " ms later with timer waits\n";
    }
    bool agreed() const { return sameOutcome == runs; }
    void print(const std::string& what) const {
        std::cout << what << ": " << runs << " runs, same outcome " << sameOutcome << ", same frames in the same order "
                  << sameFrames << "; timer waits ended sooner in " << faster << ", later in " << slower
                  << ", virtual time saved " << savedMs / 1000 << " s\n";
    }
};

// Each seeded run, and every cut of the line over the small package with the
// run after it, once with `old` set in the plan (the former way) and once
// without; `T` tallies each pair.
template <class T>
bool compareOldAndNew(bool FaultPlan::*old, std::uint32_t first, std::uint32_t count) {
    const auto run = [old](FaultPlan plan, const PackageUnderTest& package, bool former) {
        plan.*old = former;
        return runPlan(plan, package);
    };
    const PackageUnderTest& builtin = builtinPackage();
    T seeds;
    for (std::uint32_t seed = first; seed < first + count; ++seed) {
        const FaultPlan plan = randomPlan(seed, builtin);
        seeds.add("seed " + std::to_string(seed), run(plan, builtin, true), run(plan, builtin, false));
    }
    seeds.print("random seeds " + std::to_string(first) + " to " + std::to_string(first + count - 1));

    const PackageUnderTest& small = smallPackage();
    T cuts, mended;
    for (const bool answersPresence : {false, true}) {
        for (const char* version : {kVersionWithEvents, kVersionWithoutEvents}) {
            FaultPlan clean = cleanPlan(version);
            clean.module.bootAnswersPresence = answersPresence;
            const RunResult cleanRun = runPlan(clean, small);
            for (FaultPlan plan : cutPlans(clean, cleanRun, true)) {
                cuts.add(plan.describe(), run(plan, small, true), run(plan, small, false));
                plan.*old = true;
                const TwoRuns former = runCutThenAgain(plan, small);
                plan.*old = false;
                const TwoRuns now = runCutThenAgain(plan, small);
                mended.add(plan.describe() + ", then again", former.second, now.second);
            }
        }
    }
    cuts.print("every cut of the line");
    mended.print("the run after each cut");
    return seeds.agreed() && cuts.agreed() && mended.agreed();
}

RunResult runWith(FaultPlan plan, const PackageUnderTest& package, bool fixedRhythm) {
    plan.fixedRhythm = fixedRhythm;
    return runPlan(plan, package);
}

// Wakes on every byte against wakes once a reply can be complete. The end
// must be the same; anything else that differs is printed with the first
// difference in the logs, and may only make the run end sooner: on virtual
// time the bytes due within one millisecond come in two pumps, and a worker
// woken by the first one can look between them, where a real worker that
// wakes at a timer's tick would not yet see them either.
struct BurstTally {
    std::uint32_t runs = 0, sameOutcome = 0, alike = 0, later = 0;
    std::uint64_t everyBytePolls = 0, burstPolls = 0;

    void add(const std::string& what, const RunResult& everyByte, const RunResult& burst) {
        ++runs;
        everyBytePolls += everyByte.polls;
        burstPolls += burst.polls;
        const bool end = sameEnd(everyByte, burst) && burst.violations.empty() == everyByte.violations.empty();
        const bool same = end && everyByte.framesWritten == burst.framesWritten &&
                          everyByte.writeTicks == burst.writeTicks && everyByte.elapsedMs == burst.elapsedMs &&
                          everyByte.log == burst.log;
        sameOutcome += end;
        alike += same;
        later += burst.elapsedMs > everyByte.elapsedMs;
        if (same) return;
        std::cout << what << ": every byte " << outcomeName(everyByte.outcome) << " at step "
                  << int{everyByte.finalStep} << " after " << everyByte.elapsedMs << " ms, "
                  << everyByte.framesWritten.size() << " frames; per reply " << outcomeName(burst.outcome)
                  << " at step " << int{burst.finalStep} << " after " << burst.elapsedMs << " ms, "
                  << burst.framesWritten.size() << " frames\n";
        printFirstDifference(everyByte.log, burst.log);
    }
    static void printFirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
        std::size_t k = 0;
        while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
        const auto shown = [](const std::vector<std::string>& log, std::size_t i) {
            return i < log.size() ? log[i].substr(0, 40) : std::string();
        };
        for (std::size_t i = k >= 2 ? k - 2 : 0; i < k + 4 && (i < a.size() || i < b.size()); ++i)
            std::cout << "  " << shown(a, i) << std::string(42 - std::min<std::size_t>(shown(a, i).size(), 40), ' ')
                      << "| " << shown(b, i) << '\n';
    }
    bool agreed() const { return sameOutcome == runs && later == 0; }
    void print(const std::string& what) const {
        std::cout << what << ": " << runs << " runs, same outcome " << sameOutcome
                  << ", alike in frames, send ticks and log " << alike << ", ended later " << later
                  << "; worker wakes " << everyBytePolls << " waking on every byte, " << burstPolls
                  << " waking once a reply can be complete\n";
    }
};

bool compareBursts(std::uint32_t first, std::uint32_t count) {
    const PackageUnderTest& builtin = builtinPackage();
    BurstTally clean;
    for (const char* version : {kVersionWithEvents, kVersionWithoutEvents}) {
        FaultPlan plan = cleanPlan(version);
        plan.wakeEveryByte = true;
        const RunResult everyByte = runPlan(plan, builtin);
        plan.wakeEveryByte = false;
        clean.add(std::string("clean run, app ") + version, everyByte, runPlan(plan, builtin));
    }
    clean.print("clean runs over the " + builtin.name + " package (" + std::to_string(builtin.lines.size()) +
                " lines)");
    return compareOldAndNew<BurstTally>(&FaultPlan::wakeEveryByte, first, count) && clean.agreed();
}

void sendTimes(std::uint32_t seed) {
    const PackageUnderTest& package = builtinPackage();
    const FaultPlan plan = seed == 0 ? cleanPlan(kVersionWithoutEvents) : randomPlan(seed, package);
    const RunResult fixed = runWith(plan, package, true), woken = runWith(plan, package, false);
    std::cout << plan.describe() << "\n" << "frame  fixed rhythm  timer waits  difference  first bytes\n";
    const std::size_t n = std::max(fixed.writeTicks.size(), woken.writeTicks.size());
    for (std::size_t k = 0; k < n; ++k) {
        const std::string& frame = k < woken.framesWritten.size() ? woken.framesWritten[k] : fixed.framesWritten[k];
        char row[160];
        const long a = k < fixed.writeTicks.size() ? static_cast<long>(fixed.writeTicks[k]) : -1;
        const long b = k < woken.writeTicks.size() ? static_cast<long>(woken.writeTicks[k]) : -1;
        std::snprintf(row, sizeof row, "%5zu  %12ld  %11ld  %10ld  ", k + 1, a, b, a >= 0 && b >= 0 ? b - a : 0);
        std::cout << row;
        for (std::size_t i = 0; i < std::min<std::size_t>(frame.size(), 6); ++i) {
            std::snprintf(row, sizeof row, "%02X ", static_cast<unsigned char>(frame[i]));
            std::cout << row;
        }
        std::cout << (k < fixed.framesWritten.size() && k < woken.framesWritten.size() &&
                              fixed.framesWritten[k] == woken.framesWritten[k]
                          ? ""
                          : " (frames differ)")
                  << '\n';
    }
    std::cout << "fixed rhythm: " << outcomeName(fixed.outcome) << " after " << fixed.elapsedMs << " ms; timer waits: "
              << outcomeName(woken.outcome) << " after " << woken.elapsedMs << " ms\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t first = 1, count = 1;
    bool verbose = false, haveSeed = false, haveCount = false, compare = false, bursts = false, times = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--compare-waits") {
            compare = true;
        } else if (arg == "--compare-bursts") {
            bursts = true;
        } else if (arg == "--send-times") {
            times = true;
        } else if ((arg == "--seed" || arg == "--first" || arg == "--count") && i + 1 < argc) {
            std::uint32_t value = 0;
            if (!number(argv[++i], value)) return usage("not a number for " + arg + ": '" + argv[i] + "'");
            if (arg == "--count") count = value;
            else first = value;
            haveSeed |= arg == "--seed";
            haveCount |= arg == "--count";
        } else {
            return usage("unknown argument '" + arg + "'");
        }
    }
    if (haveSeed) count = 1;
    if (times) {
        sendTimes(haveSeed ? first : 0);
        return 0;
    }
    if (bursts) return compareBursts(first, haveCount ? count : 2000) ? 0 : 1;
    if (compare) return compareOldAndNew<Tally>(&FaultPlan::fixedRhythm, first, haveCount ? count : 2000) ? 0 : 1;

    const PackageUnderTest& package = builtinPackage();
    std::map<std::string, int> outcomes;
    std::uint32_t broken = 0;
    std::uint64_t virtualMs = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t seed = first + k;
        const FaultPlan plan = randomPlan(seed, package);
        const RunResult r = runPlan(plan, package);
        ++outcomes[outcomeName(r.outcome)];
        virtualMs += r.elapsedMs;
        if (verbose) {
            for (const auto& line : r.log) std::cout << "  " << line << '\n';
        }
        if (verbose || !r.violations.empty()) {
            std::cout << "seed " << seed << ": " << plan.describe() << "\n  " << outcomeName(r.outcome)
                      << " at step " << int{r.finalStep} << " (failed at " << int{r.failedAtStep} << ") after "
                      << r.elapsedMs << " ms, " << r.framesWritten.size() << " frames\n";
        }
        if (!r.violations.empty()) {
            ++broken;
            for (const auto& v : r.violations) std::cout << "  VIOLATION: " << v << '\n';
            std::cout << "  repeat: " << reproCommand(seed) << '\n';
        }
    }
    std::cout << count << " runs from seed " << first << " over the " << package.name << " package ("
              << package.lines.size() << " lines), " << virtualMs / 1000 << " s of virtual time:";
    for (const auto& [name, n] : outcomes) std::cout << ' ' << name << ' ' << n;
    std::cout << "; " << broken << " broke an invariant\n";
    return broken == 0 ? 0 : 1;
}
