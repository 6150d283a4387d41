/*
 * Runs the real engine and its worker against the module model on virtual time and judges how each
 * run ended. A plan describes the module, the line and the seeds; runPlanOn wires them together,
 * polls the worker until it stops or exceeds its time bound, and turns each broken rule into a
 * sentence in `violations` instead of throwing. The module can outlive a run, which is how a cut
 * transfer is followed by a second one. Plans come from a clean template, from cutting the frames
 * of a clean run, or from a seed.
 */
#include "fault_run.h"

#include <random>
#include <set>
#include <sstream>

#include "UDataMod.h"
#include "engine_test_access.h"
#include "fault_sim_program.h"
#include "recording_wizard.h"

namespace vurn::fault {
namespace {

// The second stage as the technician would see it: it can only succeed when
// the module is reachable and back in its application.
class JudgingIsp : public IspStage {
public:
    JudgingIsp(const Vurn480Module& module, const VirtualLine& line, WizardBridge& wizard)
        : module_(module), line_(line), wizard_(wizard) {}
    // Judges the state at the moment the engine calls it, so a line cut or a hang-up that came
    // earlier counts against it. The two flags let runPlanOn tell a stage that failed from one
    // that was never started.
    void runIspStage() override {
        ran = true;
        bool silenced = false;
        // For GoSilent, `which` is a step number and not a reply number. Silence planned for step
        // 35 is read from the settings, whatever mode the module is in.
        for (const FaultSpec& f : module_.settings().faults)
            silenced |= f.kind == FaultKind::GoSilent && f.which == 35;
        succeeded = !line_.cut() && !module_.hungUp() && !silenced && module_.mode() == ModuleMode::Application;
        wizard_.setIspPanel(succeeded ? "ISP done" : "ISP failed", succeeded ? PanelColour::Lime : PanelColour::Red);
    }
    bool ran = false;
    bool succeeded = false;

private:
    const Vurn480Module& module_;
    const VirtualLine& line_;
    WizardBridge& wizard_;
};

// The sum of the time limits of every step a run can pass through, with a
// line's limit once per line, plus the pauses the worker and the steps take.
std::uint32_t runTimeBound(const PackageUnderTest& package) {
    // The limits add up to 195000 ms and the pauses to 2500 ms. A package of four lines may thus
    // take 197500 + 40000 = 237500 ms before the run counts as stuck.
    const std::uint32_t stepLimits = 5000 + 20000 + 10000 + 120000 + 10000 + 10000 + 20000;
    const std::uint32_t pauses = 500 + 2000;
    return stepLimits + pauses + static_cast<std::uint32_t>(package.lines.size()) * 10000u;
}

// A failure that names any other step is reported as a violation by runPlanOn. A new step that may
// end a run must be added here.
const std::set<std::uint8_t> kStepsThatFail = {10, 13, 21, 25, 27};

}  // namespace

std::string outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Success: return "success";
        case Outcome::Failure: return "failure";
        case Outcome::IspFailure: return "ISP failure";
        case Outcome::Unfinished: return "unfinished";
    }
    // Reached only by a value outside the enumeration. With no default case, a compiler can warn
    // when a new outcome has no name.
    return "?";
}

FaultPlan cleanPlan(const char* appVersion) {
    FaultPlan plan;
    plan.module.appVersion = appVersion;
    plan.module.paceBaud = 57600;
    plan.module.eraseMs = 800;
    return plan;
}

// Gives four plans for each frame, or eight with `nearEnds`. A frame of 20 bytes is cut at 10 and
// 20, then also at 1 and 19, each time in both directions and for replies alone.
std::vector<FaultPlan> cutPlans(const FaultPlan& clean, const RunResult& cleanRun, bool nearEnds) {
    std::vector<FaultPlan> plans;
    // Frames count from 1 because a cutFrame of 0 means that the line isn't cut.
    for (std::size_t k = 1; k <= cleanRun.framesWritten.size(); ++k) {
        const auto size = static_cast<std::uint32_t>(cleanRun.framesWritten[k - 1].size());
        std::vector<std::uint32_t> offsets{size / 2, size};
        if (nearEnds) offsets.insert(offsets.end(), {1u, size - 1});
        for (std::uint32_t at : offsets) {
            for (bool onlyReplies : {false, true}) {
                FaultPlan plan = clean;
                plan.mustSucceed = false;
                plan.line.cutFrame = static_cast<std::uint32_t>(k);
                plan.line.cutByte = at;
                plan.line.cutOnlyReplies = onlyReplies;
                plans.push_back(plan);
            }
        }
    }
    return plans;
}

std::string FaultPlan::describe() const {
    std::ostringstream out;
    // std::hex stays set on a stream, so std::dec must follow the status or the times and ticks
    // after it would come out in hexadecimal.
    out << "app " << module.appVersion << (module.appSilent ? " silent" : "")
        << (module.bootAnswersPresence ? ", bootloader answers presence" : "") << ", boot status 0x" << std::hex
        << int{module.bootStatus} << std::dec << ", erase " << module.eraseMs << " ms, start tick " << startTick;
    for (const FaultSpec& f : module.faults) {
        out << ", " << faultKindName(f.kind) << ':' << f.which;
        if (f.amount) out << '=' << f.amount;
    }
    if (line.cutFrame)
        out << ", cut " << (line.cutOnlyReplies ? "replies " : "") << "at frame " << line.cutFrame << " byte "
            << line.cutByte;
    if (line.duplicatePerMille) out << ", duplicates " << line.duplicatePerMille << "/1000";
    if (line.stalePerMille) out << ", stale " << line.stalePerMille << "/1000";
    out << (mustSucceed ? " (must succeed)" : "");
    return out.str();
}

// A fresh module for each call, so no flash content, mode or line count carries over from an
// earlier run.
RunResult runPlan(const FaultPlan& plan, const PackageUnderTest& package) {
    Vurn480Module module(plan.module);
    return runPlanOn(module, plan, package);
}

RunResult runPlanOn(Vurn480Module& module, const FaultPlan& plan, const PackageUnderTest& package) {
    // A module met before counts the lines it took then too.
    const std::uint32_t linesBefore = module.linesWritten();
    LineClock clock(plan.startTick);
    VirtualLine line(module, clock, plan.line);
    // The line needs the clock to be built, so the clock can learn of the line only afterwards.
    clock.attach(&line);
    test::RecordingWizard wizard(&clock);
    wizard.answers = {true, true, true, true};
    JudgingIsp isp(module, line, wizard);

    RunResult r;
    r.boundMs = runTimeBound(package);
    {
        // The engine and the worker live in this block only. Whatever the checks below need from
        // them must be copied into `r` before it closes.
        TDataMod mod(line, wizard, clock, package.info, package.lines, isp);
        if (plan.wakeEveryByte) mod.wakeOnEveryByte();
        std::mt19937 keys(plan.keySeed);
        // Seeding from the plan makes the keys the same each time the plan is run. The
        // distribution includes both its ends, so 65535 never comes up.
        mod.setKeySource([&keys] { return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 65534)(keys)); });
        // What startProc does, without the thread: the worker's poll is
        // driven here, one pass at a time.
        line.Open();
        test::state(mod).running = true;
        mod.setStep(9);
        TMyThr worker(mod, wizard, clock);
        if (plan.fixedRhythm) worker.keepFixedRhythm();
        const std::uint32_t start = clock.tickNow();
        while (worker.poll()) {
            ++r.polls;
            // Ends a run that would poll forever. The elapsed time is then over the bound, which
            // the check after this block reports.
            if (ticksSince(start, clock.tickNow()) > r.boundMs) break;
        }
        r.elapsedMs = ticksSince(start, clock.tickNow());
        r.finalStep = mod.getStep();
        r.failedAtStep = test::state(mod).failedAtStep;
        if (test::state(mod).running || !test::state(mod).runEnded)
            r.violations.push_back("the run did not end within " + std::to_string(r.boundMs) + " ms");
        if (test::state(mod).failure == RunFailure::Internal && !package.lines.empty())
            r.violations.push_back("the run failed inside dispatch");
    }
    // Any one of the three signs is enough. They belong to the module and not to the run, so on a
    // module used before, an earlier run can make this true.
    r.moduleErased = module.erased() || module.flash().programmedCount() != 0 || module.linesWritten() != 0;
    r.framesWritten = line.frames();
    // Unsigned subtraction stays right when the tick wraps: a start at 0xFFFFFFF0 and a write at
    // 0x10 give 32 ms.
    for (std::uint32_t tick : line.writeTicks()) r.writeTicks.push_back(tick - plan.startTick);
    r.log = wizard.log;
    if (r.elapsedMs > r.boundMs)
        r.violations.push_back("took " + std::to_string(r.elapsedMs) + " ms, over the bound");

    // The engine's last step decides the outcome: 2 is a failure, 32 the end after removing
    // events, 36 the end after the ISP stage. Any other step leaves the outcome at Unfinished and
    // is a violation in itself.
    switch (r.finalStep) {
        case 2:
            r.outcome = Outcome::Failure;
            if (!kStepsThatFail.count(r.failedAtStep))
                r.violations.push_back("the failure names step " + std::to_string(r.failedAtStep));
            if (wizard.steps.empty() || wizard.steps.back() != 2)
                r.violations.push_back("the wizard was not shown step 2");
            if (isp.ran) r.violations.push_back("the ISP stage ran in a failed run");
            break;
        case 32:
            r.outcome = Outcome::Success;
            if (module.storedEvents() != 0) r.violations.push_back("events reported removed but still stored");
            break;
        case 36:
            if (!isp.ran) r.violations.push_back("step 36 without the ISP stage");
            // If the stage never ran, `succeeded` is still false, so the run counts as an ISP
            // failure besides the violation above.
            r.outcome = isp.succeeded ? Outcome::Success : Outcome::IspFailure;
            break;
        default:
            r.violations.push_back("the run stopped at step " + std::to_string(r.finalStep));
            break;
    }
    // These checks hold for success alone; a failed run may leave the module half written or in
    // its bootloader.
    if (r.outcome == Outcome::Success) {
        if (module.mode() != ModuleMode::Application)
            r.violations.push_back("success reported with the module still in its bootloader");
        // Every package here ends with its end-of-file record, so all lines
        // written means the module took it.
        if (module.linesWritten() - linesBefore != package.lines.size())
            r.violations.push_back("success reported after " + std::to_string(module.linesWritten() - linesBefore) +
                                   " of " +
                                   std::to_string(package.lines.size()) + " lines");
        if (!module.flash().holdsExactly(package.image))
            r.violations.push_back("success reported but the flash differs from the package");
        if (wizard.progress.empty() || wizard.progress.back() != 100)
            r.violations.push_back("success reported without 100 %");
    }
    if (plan.mustSucceed && r.outcome != Outcome::Success)
        r.violations.push_back("a run with only recoverable faults ended in " + outcomeName(r.outcome) +
                               (r.outcome == Outcome::Failure ? " at step " + std::to_string(r.failedAtStep) : ""));
    return r;
}

TwoRuns runCutThenAgain(const FaultPlan& cut, const PackageUnderTest& package) {
    Vurn480Module module(cut.module);
    TwoRuns runs;
    runs.first = runPlanOn(module, cut, package);
    FaultPlan again = cut;
    // Only the line is mended. The module was built once from the first plan and runPlanOn doesn't
    // read the plan's module settings, so its faults aren't set anew.
    again.line = LineFaults{};
    again.mustSucceed = true;
    // The technician reconnects ten seconds later; whatever the module sent
    // meanwhile went nowhere.
    again.startTick = cut.startTick + runs.first.elapsedMs + 10000;
    module.takeOutput(again.startTick);
    // Must be read before the second run, which changes the mode.
    runs.secondFoundBootloader = module.mode() == ModuleMode::Bootloader;
    runs.second = runPlanOn(module, again, package);
    return runs;
}

// Everything is drawn from one generator in a fixed order, so the seed alone fixes the plan.
// Adding, removing or moving a `pick` changes what later draws give, and seeds noted earlier then
// stand for other plans.
FaultPlan randomPlan(std::uint32_t seed, const PackageUnderTest& package) {
    std::mt19937 rng(seed);
    // Gives 0 to n - 1. `n` must be at least 1, since n - 1 would wrap to the largest value.
    auto pick = [&rng](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); };
    FaultPlan plan = cleanPlan(pick(2) ? kVersionWithEvents : kVersionWithoutEvents);
    plan.keySeed = seed;
    plan.module.seed = seed;
    plan.line.seed = seed;
    plan.module.eraseMs = 100 + pick(3000);
    // A quarter of the runs start just before the tick wraps.
    plan.startTick = pick(4) == 0 ? 0xFFFFFFFFu - pick(400000) : static_cast<std::uint32_t>(rng());
    plan.module.appSilent = pick(8) == 0;

    const auto lines = static_cast<std::uint32_t>(package.lines.size());
    const std::uint32_t replies = lines + 8;  // about as many as a clean run gets
    // Half the faults land on the few replies before and after the lines,
    // where every step of its own kind is.
    auto someReply = [&] { return pick(2) ? 1 + pick(10) : 1 + pick(replies); };
    // One millisecond either side of 500, 1000 and 2000, to catch a timer compared the wrong way
    // at its edge.
    const std::uint32_t shortDelays[] = {499, 501, 999, 1001, 1999, 2001};
    // Draws none to three faults; the count is picked once, when the loop starts.
    for (std::uint32_t n = pick(4); n > 0; --n) {
        FaultSpec f;
        f.which = someReply();
        switch (pick(5)) {
            case 0: f.kind = FaultKind::DropReply; break;
            case 1: f.kind = FaultKind::ClearBit6; break;
            case 2: f.kind = FaultKind::ClearBit7; break;
            case 3:
                f.kind = FaultKind::LateReply;
                f.amount = shortDelays[pick(std::size(shortDelays))];
                break;
            default:
                f.kind = FaultKind::Noise;
                f.amount = 1 + pick(40);
                break;
        }
        plan.module.faults.push_back(f);
    }
    // Known limits of the protocol among the first replies (which reply is
    // which there depends on the resends): a bootloader version reply whose
    // status byte lost bit 6 is read as another status, a refusal; the erase
    // is tried only twice, so two lost acknowledgements end the run. Such
    // runs may fail at steps 13 and 21.
    int earlyDrops = 0;
    // Runs before the harsher faults are added below, so it judges only those meant to be
    // recoverable.
    for (const FaultSpec& f : plan.module.faults) {
        if (f.which > 10) continue;
        if (f.kind == FaultKind::ClearBit6) plan.mustSucceed = false;
        earlyDrops += f.kind == FaultKind::DropReply;
    }
    if (earlyDrops >= 2) plan.mustSucceed = false;
    if (pick(3) == 0) plan.line.duplicatePerMille = 50 + pick(200);
    if (pick(3) == 0) plan.line.stalePerMille = 10 + pick(100);

    // A quarter of the plans get one fault that may end the run, so success is no longer demanded,
    // while the other invariants still hold.
    if (pick(4) == 0) {
        plan.mustSucceed = false;
        const std::uint32_t longDelays[] = {4999, 5001, 9999, 10001, 19999, 20001, 59999, 60001};
        // Step numbers, as GoSilent expects in `which`; the reply faults above count replies
        // there.
        const std::uint32_t silentSteps[] = {9, 10, 13, 21, 25, 27, 30, 31, 35};
        switch (pick(7)) {
            case 0:
            case 1:
                // Half the cuts fall in the first 12 frames. The others range over the lines and
                // 14 frames more, so a cut may also lie past the last frame and never happen.
                plan.line.cutFrame = pick(2) ? 1 + pick(12) : 1 + pick(lines + 14);
                plan.line.cutByte = pick(24);
                plan.line.cutOnlyReplies = pick(2) == 0;
                break;
            case 2:
                plan.module.faults.push_back({FaultKind::GoSilent, silentSteps[pick(std::size(silentSteps))], 0});
                break;
            case 3: plan.module.faults.push_back({FaultKind::HangUp, 1 + pick(lines), 0}); break;
            case 4:
                plan.module.faults.push_back(
                    {FaultKind::LateReply, someReply(), longDelays[pick(std::size(longDelays))]});
                break;
            case 5: plan.module.bootStatus = pick(2) ? 0x0E : 0x00; break;
            default:
                plan.module.faults.push_back({FaultKind::Flood, someReply(), 1025 + pick(1000)});
                break;
        }
    }
    return plan;
}

// The seed is enough only for a run of randomPlan over the built-in package, which is the one
// fault_sim loads.
std::string reproCommand(std::uint32_t seed) {
    return std::string(faultSimProgram()) + " --seed " + std::to_string(seed) + " --verbose";
}

}  // namespace vurn::fault
