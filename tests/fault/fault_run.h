#pragma once
// One run of the real engine and worker against the module model on virtual
// time, the invariants every run must keep, and the seeded random plans.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "module_settings.h"
#include "package.h"
#include "virtual_line.h"

namespace vurn::fault {

struct PackageUnderTest {
    std::string name;
    TFirmInfo info;
    TLineList lines;
    std::map<std::uint32_t, std::uint8_t> image;  // what the lines write, by address
};

// The program's built-in package, and a four-line one for the cut sweep.
const PackageUnderTest& builtinPackage();
const PackageUnderTest& smallPackage();

struct FaultPlan {
    ModuleSettings module;
    LineFaults line;
    std::uint32_t keySeed = 1;
    std::uint32_t startTick = 100000;
    // Only faults a sound run recovers from: the run must succeed.
    bool mustSucceed = true;
    // The worker waits its poll interval between looks, as it did before it
    // slept until the step's next timer; for comparing the two.
    bool fixedRhythm = false;
    // Every received byte wakes the worker, as before the engine learned how
    // many bytes each step's reply needs; for comparing the two.
    bool wakeEveryByte = false;
    std::string describe() const;
};

// Application versions below and above the events-removal threshold: the
// first ends the run after removing events (step 32), the second through the
// ISP stage (step 36).
inline constexpr const char* kVersionWithEvents = "100010109";
inline constexpr const char* kVersionWithoutEvents = "124150309";

// A clean module paced at 57600 baud.
FaultPlan cleanPlan(const char* appVersion = kVersionWithEvents);

enum class Outcome { Success, Failure, IspFailure, Unfinished };
std::string outcomeName(Outcome outcome);

struct RunResult {
    Outcome outcome = Outcome::Unfinished;
    std::uint8_t finalStep = 0;
    std::uint8_t failedAtStep = 0;
    std::uint32_t elapsedMs = 0;
    std::uint32_t boundMs = 0;
    std::uint32_t polls = 0;  // the worker's passes: its wakes
    bool moduleErased = false;  // the erase was carried out at some point
    std::vector<std::string> framesWritten;
    std::vector<std::uint32_t> writeTicks;  // when each frame was written, from the start
    std::vector<std::string> violations;  // broken invariants, in words
    std::vector<std::string> log;         // the engine's log lines
};

RunResult runPlan(const FaultPlan& plan, const PackageUnderTest& package);
// The same on a module that may have met a host before; the plan's module
// settings are the module's own.
RunResult runPlanOn(Vurn480Module& module, const FaultPlan& plan, const PackageUnderTest& package);

// A run on a line with the plan's faults, then a clean run on the same module
// once the line is mended, which must succeed.
struct TwoRuns {
    RunResult first;
    RunResult second;
    bool secondFoundBootloader = false;  // the first left the module there
};
TwoRuns runCutThenAgain(const FaultPlan& cut, const PackageUnderTest& package);

// `clean` with its line cut in each frame that `cleanRun` wrote, in both
// directions and with only the module's side falling silent; at the frame's
// middle and end, and with `nearEnds` also one byte from either end.
std::vector<FaultPlan> cutPlans(const FaultPlan& clean, const RunResult& cleanRun, bool nearEnds);

// The seeded random plan: a few faults of every kind over the whole run.
FaultPlan randomPlan(std::uint32_t seed, const PackageUnderTest& package);

// The one command that repeats a random run.
std::string reproCommand(std::uint32_t seed);

}  // namespace vurn::fault
