// Whole runs on real threads: a worker polling on the system clock and a
// "GUI" thread delivering the module's answers, as the serial event thread
// would. Limits are generous for a loaded machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "UDataMod.h"
#include "byte_string.h"
#include "engine_test_access.h"
#include "fake_isp_stage.h"
#include "fake_module.h"
#include "fake_port.h"
#include "line_thread.h"
#include "recording_wizard.h"
#include "wait_until.h"

namespace vurn::test {
namespace {

using namespace std::chrono_literals;

struct ThreadedRun : ::testing::Test {
    ThreadedRun() {
        for (int i = 0; i < 20; ++i)
            lines.push_back({static_cast<std::uint16_t>(0x2000 + i), std::string("\x3A\x01\x02\x03", 4)});
        module.lastLineKey = lines.back().Key;
        TFirmInfo info;
        info.Version = "1.23";
        info.Year = 9;
        info.Month = 3;
        info.Day = 7;
        package = info;
    }
    FakePort port;
    RecordingWizard wizard;
    FakeIsp isp;
    FakeModule module;
    TLineList lines;
    TFirmInfo package;
};

TEST_F(ThreadedRun, FullRunEndsAfterTheIspStageAndAllowsANewRun) {
    LineThread line(port, module);
    TDataMod mod(port, wizard, systemClock(), package, lines, isp);
    wizard.answers = {true, true};
    ASSERT_TRUE(mod.startProc());
    ASSERT_TRUE(waitUntil([&] { return !mod.workerActive(); }));
    EXPECT_EQ(mod.getStep(), 36);
    EXPECT_EQ(isp.runs, 1);
    EXPECT_EQ(module.linesSeen, 20);
    EXPECT_FALSE(state(mod).running);

    // The ended run leaves the engine ready for another.
    ASSERT_TRUE(mod.startProc());
    mod.waitForWorker();
    EXPECT_EQ(isp.runs, 2);
}

TEST_F(ThreadedRun, IspStageAfterEventsRemovalRunsOnceTheRunHasEnded) {
    // A module at 1.00 meeting a 1.01 package: its events are removed.
    module.versionDigits = "100010109";
    package.Version = "1.01";
    LineThread line(port, module);
    TDataMod mod(port, wizard, systemClock(), package, lines, isp);
    EXPECT_FALSE(mod.startIspStage());  // nothing has been programmed yet
    wizard.answers = {true};
    ASSERT_TRUE(mod.startProc());
    EXPECT_FALSE(mod.startIspStage());  // the run is still going
    ASSERT_TRUE(waitUntil([&] { return !mod.workerActive(); }));
    ASSERT_EQ(mod.getStep(), 32);
    EXPECT_EQ(isp.runs, 0);

    ASSERT_TRUE(mod.startIspStage());
    mod.waitForWorker();
    EXPECT_EQ(isp.runs, 1);
    EXPECT_EQ(mod.getStep(), 36);
    EXPECT_FALSE(state(mod).running);
    EXPECT_FALSE(mod.startIspStage());  // once only
    wizard.answers = {true};
    ASSERT_TRUE(mod.startProc());
    mod.waitForWorker();
    EXPECT_EQ(mod.getStep(), 32);
}

TEST_F(ThreadedRun, AbortStopsTheWorkerAndLeavesThePortOpen) {
    module.answersPresence = false;
    module.answersVersion = false;
    LineThread line(port, module);
    TDataMod mod(port, wizard, systemClock(), package, lines, isp);
    ASSERT_TRUE(mod.startProc());
    ASSERT_TRUE(waitUntil([&] { return port.writesCopy().size() >= 2; }));
    mod.breakProc();
    ASSERT_TRUE(waitUntil([&] { return !mod.workerActive(); }));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_FALSE(state(mod).running);
    const auto steps = wizard.stepsCopy();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 2), 0);
}

// The worker sleeps until the erase's resend, a minute away: the abort and
// the engine's end must wake it, not wait for that.
TEST_F(ThreadedRun, AnAbortOrTheEnginesEndWakesAWorkerWaitingOutTheErase) {
    for (const bool destroy : {false, true}) {
        FakePort line;
        FakeModule erasing = module;
        erasing.garblesErase = true;
        LineThread thread(line, erasing);
        auto mod = std::make_unique<TDataMod>(line, wizard, systemClock(), package, lines, isp);
        wizard.answers = {true};
        ASSERT_TRUE(mod->startProc());
        ASSERT_TRUE(waitUntil([&] {
            const auto log = wizard.logCopy();
            return std::count_if(log.begin(), log.end(), [](const std::string& entry) {
                       return entry.rfind("czyszczeniePamieci(): wOczek", 0) == 0;
                   }) > (destroy ? 1 : 0);
        }));
        const auto start = std::chrono::steady_clock::now();
        if (destroy) {
            mod.reset();
        } else {
            EXPECT_TRUE(mod->breakProc());
            ASSERT_TRUE(waitUntil([&] { return !mod->workerActive(); }, 30s));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << (destroy ? "destroyed" : "aborted");
    }
}

TEST_F(ThreadedRun, DestroyingTheEngineMidRunJoinsTheWorker) {
    module.answersVersion = false;
    LineThread line(port, module);
    {
        TDataMod mod(port, wizard, systemClock(), package, lines, isp);
        ASSERT_TRUE(mod.startProc());
        ASSERT_TRUE(waitUntil([&] { return !port.writesCopy().empty(); }));
    }
    // Received bytes after the engine is gone reach nobody.
    const auto logged = wizard.logCopy().size();
    port.deliver("ist");
    EXPECT_EQ(wizard.logCopy().size(), logged);
}

}  // namespace
}  // namespace vurn::test
