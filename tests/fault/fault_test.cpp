// The engine under simulated interruptions: targeted faults with a known
// outcome, every cut of the line over a small package, and seeded random runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "fault_run.h"

namespace vurn::fault {
namespace {

std::string report(const FaultPlan& plan, const RunResult& r) {
    std::ostringstream out;
    out << plan.describe() << "\n  ended in " << outcomeName(r.outcome) << " at step " << int{r.finalStep}
        << " (failed at " << int{r.failedAtStep} << ") after " << r.elapsedMs << " ms";
    for (const auto& v : r.violations) out << "\n  VIOLATION: " << v;
    return out.str();
}

TEST(FaultSimulation, CleanRunsSucceedOnBothPathsAndPackages) {
    for (const PackageUnderTest* package : {&smallPackage(), &builtinPackage()}) {
        for (const char* version : {kVersionWithEvents, kVersionWithoutEvents}) {
            const FaultPlan plan = cleanPlan(version);
            const RunResult r = runPlan(plan, *package);
            EXPECT_TRUE(r.violations.empty()) << package->name << ": " << report(plan, r);
            EXPECT_EQ(r.outcome, Outcome::Success) << package->name << ": " << report(plan, r);
            EXPECT_EQ(r.finalStep, version == kVersionWithEvents ? 32 : 36) << package->name;
        }
    }
}

// On virtual time a clean run costs its bytes on the wire, the erase and the
// two 100 ms pauses of the application requests, and next to nothing more:
// each reply must wake the worker at once, not at its next poll.
TEST(FaultSimulation, CleanRunKeepsCloseToTheWireTime) {
    FaultPlan plan = cleanPlan(kVersionWithoutEvents);
    const RunResult r = runPlan(plan, builtinPackage());
    ASSERT_EQ(r.outcome, Outcome::Success) << report(plan, r);
    std::size_t bytes = 0;
    for (const auto& frame : r.framesWritten) bytes += frame.size();
    for (const auto& line : r.log)
        if (line.rfind("RX:", 0) == 0) bytes += (line.size() - 3) / 3;
    const double wireMs = bytes * 10 * 1000.0 / plan.module.paceBaud;
    // The virtual module hands out a frame's end and its reply on whole
    // milliseconds: up to two more per exchange. A worker that waited out its
    // 2 ms polls would add about five.
    const double roundingMs = 2.0 * static_cast<double>(r.framesWritten.size());
    const double expectedMs = wireMs + plan.module.eraseMs + 2 * 100 + roundingMs;
    EXPECT_LT(r.elapsedMs, expectedMs) << "wire " << wireMs << " ms, " << report(plan, r);
}

struct Targeted {
    const char* name;
    std::vector<FaultSpec> faults;
    std::uint8_t bootStatus;
    bool appSilent;
    Outcome outcome;
    std::uint8_t failedAt;  // for a failure
};

TEST(FaultSimulation, TargetedFaultsEndAsTheProtocolPromises) {
    using K = FaultKind;
    const Targeted cases[] = {
        {"application silent", {}, 0x0F, true, Outcome::Success, 0},
        {"presence refused", {{K::GoSilent, 10, 0}}, 0x0F, false, Outcome::Failure, 10},
        {"bootloader status refused", {}, 0x0E, false, Outcome::Failure, 13},
        {"bootloader status with bit 7 lost is still 0x0F", {}, 0x8F, false, Outcome::Success, 0},
        {"bootloader silent", {{K::GoSilent, 13, 0}}, 0x0F, false, Outcome::Failure, 13},
        {"erase never acknowledged", {{K::GoSilent, 21, 0}}, 0x0F, false, Outcome::Failure, 21},
        {"invitation never acknowledged", {{K::GoSilent, 25, 0}}, 0x0F, false, Outcome::Failure, 25},
        {"lines never acknowledged", {{K::GoSilent, 27, 0}}, 0x0F, false, Outcome::Failure, 27},
        {"line hang-up", {{K::HangUp, 2, 0}}, 0x0F, false, Outcome::Failure, 27},
        {"every reply late by 499 ms", {{K::LateReply, kEveryReply, 499}}, 0x0F, false, Outcome::Success, 0},
        {"every line acknowledgement late by 1999 ms", {{K::LateReply, 6, 1999}, {K::LateReply, 9, 1999}}, 0x0F,
         false, Outcome::Success, 0},
        // The copy answering the resent last line arrives once step 30 has
        // begun; it must not pass for the reset's acknowledgement.
        {"last line acknowledged late, after its resend", {{K::LateReply, 10, 999}}, 0x0F, false, Outcome::Success,
         0},
        // Read under the resent request's key it looks refused; it is the
        // first request's answer, and the resend's answer follows.
        {"bootloader version reply after the resend", {{K::LateReply, 3, 1001}}, 0x0F, false, Outcome::Success, 0},
        {"first reply dropped", {{K::DropReply, 1, 0}}, 0x0F, false, Outcome::Success, 0},
        {"sixth reply dropped", {{K::DropReply, 6, 0}}, 0x0F, false, Outcome::Success, 0},
        {"bit 6 lost in the fifth reply", {{K::ClearBit6, 5, 0}}, 0x0F, false, Outcome::Success, 0},
        {"bit 7 lost in the seventh reply", {{K::ClearBit7, 7, 0}}, 0x0F, false, Outcome::Success, 0},
        {"noise before every reply", {{K::Noise, kEveryReply, 20}}, 0x0F, false, Outcome::Success, 0},
        {"late erase acknowledgement, just inside the resend", {{K::LateReply, 4, 59999}}, 0x0F, false,
         Outcome::Success, 0},
    };
    for (const Targeted& c : cases) {
        FaultPlan plan = cleanPlan(kVersionWithoutEvents);
        plan.module.faults = c.faults;
        plan.module.bootStatus = c.bootStatus;
        plan.module.appSilent = c.appSilent;
        plan.mustSucceed = false;
        const RunResult r = runPlan(plan, smallPackage());
        EXPECT_TRUE(r.violations.empty()) << c.name << ": " << report(plan, r);
        EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << report(plan, r);
        if (c.outcome == Outcome::Failure) {
            EXPECT_EQ(r.failedAtStep, c.failedAt) << c.name;
        }
    }
}

// Packages cut short at a line boundary load (a header alone is a valid
// package): the run must not report success for them.
TEST(FaultSimulation, PackagesCutAtALineBoundaryNeverSucceed) {
    PackageUnderTest noEnd = smallPackage();
    noEnd.lines.pop_back();  // the end-of-file record: its reply never comes
    PackageUnderTest headerOnly = smallPackage();
    headerOnly.lines.clear();
    headerOnly.image.clear();
    struct Case {
        const PackageUnderTest* package;
        std::uint8_t failedAt;
        bool erased;
    };
    for (const Case& c : {Case{&noEnd, 27, true}, Case{&headerOnly, 21, false}}) {
        FaultPlan plan = cleanPlan(kVersionWithoutEvents);
        plan.mustSucceed = false;
        const RunResult r = runPlan(plan, *c.package);
        EXPECT_TRUE(r.violations.empty()) << c.package->lines.size() << " lines: " << report(plan, r);
        EXPECT_EQ(r.outcome, Outcome::Failure) << c.package->lines.size() << " lines: " << report(plan, r);
        EXPECT_EQ(r.failedAtStep, c.failedAt) << c.package->lines.size() << " lines";
        EXPECT_EQ(r.moduleErased, c.erased) << c.package->lines.size() << " lines";
    }
}

// A cut at every frame boundary and at three offsets inside every frame, in
// both directions and with only the module's side falling silent.
TEST(FaultSimulation, EveryCutOfTheLineKeepsTheInvariants) {
    const PackageUnderTest& package = smallPackage();
    for (const char* version : {kVersionWithEvents, kVersionWithoutEvents}) {
        const RunResult clean = runPlan(cleanPlan(version), package);
        ASSERT_EQ(clean.outcome, Outcome::Success);
        int runs = 0, failures = 0;
        for (const FaultPlan& plan : cutPlans(cleanPlan(version), clean, true)) {
            const RunResult r = runPlan(plan, package);
            ++runs;
            failures += r.outcome != Outcome::Success;
            EXPECT_TRUE(r.violations.empty()) << report(plan, r);
        }
        std::cout << version << ": " << clean.framesWritten.size() << " frames, " << runs << " cuts, " << failures
                  << " ended without success\n";
    }
}

constexpr bool kBootloaderBehaviours[] = {false, true};
const char* behaviourName(bool answersPresence) {
    return answersPresence ? "bootloader answers presence" : "bootloader answers boot frames only";
}

// The answer to the presence request switches the module into its
// bootloader; when it is lost, only the bootloader is left to answer.
TEST(FaultSimulation, ALostPresenceAnswerDoesNotFailTheRun) {
    using K = FaultKind;
    const std::vector<FaultSpec> faults[] = {
        {{K::DropReply, 2, 0}},
        {{K::LateReply, 2, 1001}},
        {{K::ClearBit6, 2, 0}, {K::ClearBit7, 2, 0}},
    };
    for (const bool answersPresence : kBootloaderBehaviours) {
        for (const auto& f : faults) {
            FaultPlan plan = cleanPlan(kVersionWithoutEvents);
            plan.module.bootAnswersPresence = answersPresence;
            plan.module.faults = f;
            const RunResult r = runPlan(plan, smallPackage());
            EXPECT_TRUE(r.violations.empty()) << behaviourName(answersPresence) << ": " << report(plan, r);
            EXPECT_EQ(r.outcome, Outcome::Success) << report(plan, r);
        }
    }
}

// A run cut off anywhere, the module then reconnected and the run started
// again: the module must end programmed and back in its application, also
// when the cut left it in a bootloader that answers boot frames only.
TEST(FaultSimulation, EveryCutIsMendedByASecondRun) {
    const PackageUnderTest& package = smallPackage();
    for (const bool answersPresence : kBootloaderBehaviours) {
        for (const char* version : {kVersionWithEvents, kVersionWithoutEvents}) {
            FaultPlan clean = cleanPlan(version);
            clean.module.bootAnswersPresence = answersPresence;
            const RunResult cleanRun = runPlan(clean, package);
            ASSERT_EQ(cleanRun.outcome, Outcome::Success) << report(clean, cleanRun);
            int cuts = 0, leftInBootloader = 0;
            for (const FaultPlan& plan : cutPlans(clean, cleanRun, false)) {
                const TwoRuns runs = runCutThenAgain(plan, package);
                ++cuts;
                leftInBootloader += runs.secondFoundBootloader;
                const std::string where = std::string(behaviourName(answersPresence)) + ": " +
                                          report(plan, runs.first) + "\n  then " + report(plan, runs.second);
                EXPECT_TRUE(runs.first.violations.empty()) << where;
                EXPECT_TRUE(runs.second.violations.empty()) << where;
                EXPECT_EQ(runs.second.outcome, Outcome::Success) << where;
            }
            // The sweep must reach the case it is for.
            EXPECT_GT(leftInBootloader, 0) << behaviourName(answersPresence) << ", " << version;
            std::cout << behaviourName(answersPresence) << ", " << version << ": " << cuts << " cuts, "
                      << leftInBootloader << " left the module in its bootloader\n";
        }
    }
}

// Seeds 1 to VURN_FAULT_RUNS (2000 by default), dealt round over shards that
// ctest runs as separate tests, so the longest test of the suite spreads over
// its parallel jobs instead of holding one of them to the end.
constexpr std::uint32_t kRandomShards = 8;

class RandomSeededRuns : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(RandomSeededRuns, KeepTheInvariants) {
    std::uint32_t count = 2000;
    if (const char* env = std::getenv("VURN_FAULT_RUNS")) count = static_cast<std::uint32_t>(std::atoi(env));
    const PackageUnderTest& package = builtinPackage();
    int runs = 0, broken = 0;
    for (std::uint32_t seed = 1 + GetParam(); seed <= count; seed += kRandomShards) {
        const FaultPlan plan = randomPlan(seed, package);
        const RunResult r = runPlan(plan, package);
        ++runs;
        if (!r.violations.empty() && ++broken <= 10)
            ADD_FAILURE() << "seed " << seed << ": " << report(plan, r) << "\n  repeat: " << reproCommand(seed);
    }
    EXPECT_EQ(broken, 0) << "of " << runs << " runs";
}

INSTANTIATE_TEST_SUITE_P(FaultSimulation, RandomSeededRuns, ::testing::Range<std::uint32_t>(0, kRandomShards));

}  // namespace
}  // namespace vurn::fault
