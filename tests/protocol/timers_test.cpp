// Run control, step changes and the two step timers.
#include "engine_fixture.h"

namespace vurn::test {
namespace {

using Timers = EngineTest;

TEST_F(Timers, ConstructorPutsTheLineIntoTheStoredSettings) {
    EXPECT_EQ(port.BaudRate(), cbr57600);
    EXPECT_EQ(port.Parity(), paNone);
    EXPECT_EQ(port.Stopbits(), sb1_0);
    EXPECT_EQ(port.Databits(), da8);
    EXPECT_FALSE(state(*mod).running);
    EXPECT_FALSE(state(*mod).runEnded);
}

TEST_F(Timers, SetStepForgetsReceivedBytesAndFrameButKeepsPatterns) {
    mod->setStep(21);
    mod->dispatch();  // builds and sends the erase frame
    port.deliver("noise");
    ASSERT_GE(state(*mod).frameKey, 0);
    const std::string frame = state(*mod).lastFrame, pattern = state(*mod).expectedReply;
    state(*mod).lineIndex = 7;
    state(*mod).progress = 42;
    clock.advance(1234);

    mod->setStep(22);

    EXPECT_EQ(mod->getStep(), 22);
    EXPECT_EQ(mod->receivedCount(), 0);
    EXPECT_EQ(state(*mod).frameKey, -1);
    EXPECT_EQ(state(*mod).lastSend, 0u);
    EXPECT_EQ(state(*mod).stepStart, clock.tickNow());
    EXPECT_EQ(state(*mod).lastFrame, frame);
    EXPECT_EQ(state(*mod).expectedReply, pattern);
    EXPECT_EQ(state(*mod).lineIndex, 7);
    EXPECT_EQ(state(*mod).progress, 42);
}

struct TimeoutCase {
    const char* name;
    std::uint32_t limit, interval;
    std::uint8_t stepOnLimit;
    std::uint32_t sinceStart;
    std::int64_t sinceSend;  // -1: nothing sent in the step yet
    bool expected;
    std::uint8_t stepAfter;
};

TEST_F(Timers, CheckTimeoutCases) {
    const TimeoutCase cases[] = {
        {"exactly at the limit and the interval", 10000, 1000, 2, 10000, 1000, false, 13},
        {"one past the limit", 10000, 1000, 2, 10001, 5000, true, 2},
        {"limit passed with the interval also passed", 10000, 1000, 2, 10001, 1000, true, 2},
        {"999 ms after a send", 10000, 1000, 2, 5000, 999, true, 13},
        {"no step on the limit", 10000, 1000, 0, 10001, 5000, true, 13},
        {"first call of a step sends", 10000, 1000, 2, 0, -1, false, 13},
        {"limit 0 never expires", 0, 1000, 2, 4000000, 1000, false, 13},
        {"interval 0 never holds back", 10000, 0, 2, 10, 0, false, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.set(kStart);
        mod->setStep(13);
        clock.advance(c.sinceStart);
        if (c.sinceSend >= 0) state(*mod).lastSend = clock.tickNow() - static_cast<std::uint32_t>(c.sinceSend);
        EXPECT_EQ(mod->checkTimeout(c.limit, c.interval, c.stepOnLimit), c.expected);
        EXPECT_EQ(mod->getStep(), c.stepAfter);
    }
}

TEST_F(Timers, TickWrapGivesTheTrueElapsedTime) {
    clock.set(0xFFFFF000u);
    mod->setStep(13);
    state(*mod).lastSend = clock.tickNow();
    clock.advance(0x1000 + 8000);  // wraps; 12096 ms in all
    EXPECT_TRUE(mod->checkTimeout(10000, 1000, 2));
    EXPECT_EQ(mod->getStep(), 2);

    clock.set(0xFFFFFF00u);
    mod->setStep(13);
    state(*mod).lastSend = clock.tickNow();
    clock.advance(0x100 + 500);  // 756 ms: inside the limit, inside the interval
    EXPECT_TRUE(mod->checkTimeout(10000, 1000, 2));
    EXPECT_EQ(mod->getStep(), 13);
    clock.advance(300);
    EXPECT_FALSE(mod->checkTimeout(10000, 1000, 2));
}

// The tick counts from boot (and from each 32-bit wrap): a step entered
// while it is still below the interval must send at once all the same, not
// hold the erase back for up to a minute.
TEST_F(Timers, FirstSendOfAStepIsNotHeldBackByASmallTick) {
    for (const std::uint32_t tick : {0u, 1u, 999u, 5000u, 59999u}) {
        SCOPED_TRACE(tick);
        clock.set(tick);
        mod->setStep(21);
        EXPECT_FALSE(mod->checkTimeout(120000, 60000, 2));
        state(*mod).lastSend = clock.tickNow() == 0 ? 1 : clock.tickNow();
        clock.advance(1);
        EXPECT_TRUE(mod->checkTimeout(120000, 60000, 2)) << "a send in the step holds the next one back";
    }
}

TEST_F(Timers, RestartTimersSetsBothToNow) {
    mod->setStep(27);
    clock.advance(777);
    mod->restartTimers();
    EXPECT_EQ(state(*mod).stepStart, clock.tickNow());
    EXPECT_EQ(state(*mod).lastSend, clock.tickNow());
}

TEST_F(Timers, StartProcWithAPortThatWillNotOpen) {
    port.openSucceeds = false;
    EXPECT_FALSE(mod->startProc());
    EXPECT_EQ(mod->getStep(), 2);
    EXPECT_FALSE(state(*mod).running);
    EXPECT_FALSE(mod->workerActive());
    EXPECT_EQ(state(*mod).failure, RunFailure::PortNotOpened);
    EXPECT_EQ(wizard.log, std::vector<std::string>{"startProc()->not Comm.Open(): Start process"});

    EXPECT_FALSE(mod->startProc());
    EXPECT_EQ(port.opens, 2);
}

TEST_F(Timers, StartProcDuringARunChangesNothing) {
    state(*mod).running = true;
    mod->setStep(27);
    state(*mod).lineIndex = 3;
    EXPECT_FALSE(mod->startProc());
    EXPECT_EQ(port.opens, 0);
    EXPECT_EQ(mod->getStep(), 27);
    EXPECT_EQ(state(*mod).lineIndex, 3);
    EXPECT_TRUE(state(*mod).running);
    EXPECT_TRUE(wizard.log.empty());
}

TEST_F(Timers, BreakProcEndsTheRunButLeavesPortAndStep) {
    port.Open();
    state(*mod).running = true;
    mod->setStep(27);
    EXPECT_TRUE(mod->breakProc());
    EXPECT_TRUE(state(*mod).runEnded);
    EXPECT_FALSE(state(*mod).running);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(mod->getStep(), 27);
    EXPECT_EQ(wizard.log, std::vector<std::string>{"breakProc(): Start procesu"});
}

// Front ends read the run through its report alone: it must follow the
// engine's state as it is when asked.
TEST_F(Timers, RunReportCopiesTheRunState) {
    const RunReport idle = mod->runReport();
    EXPECT_FALSE(idle.active);
    EXPECT_FALSE(idle.eventsNotRemoved);
    state(*mod).running = true;
    mod->setStep(32);
    state(*mod).eventsNotRemoved = true;
    const RunReport report = mod->runReport();
    EXPECT_TRUE(report.active);
    EXPECT_EQ(report.engineStep, 32);
    EXPECT_TRUE(report.eventsNotRemoved);
    mod->endProc();
    EXPECT_FALSE(mod->runReport().active);
}

// A window can still show 30 while the engine has moved on: past programming
// the module runs its application again and the run (the ISP stage included)
// must go on to its end, so the abort is refused.
TEST_F(Timers, BreakProcRefusesPastProgramming) {
    const std::pair<std::uint8_t, bool> cases[] = {{9, true},  {30, true},  {31, false}, {32, false},
                                                   {33, false}, {35, false}, {36, false}};
    for (const auto& [stepCode, aborts] : cases) {
        SCOPED_TRACE(int{stepCode});
        state(*mod).running = true;
        state(*mod).runEnded = false;
        wizard.log.clear();
        mod->setStep(stepCode);
        EXPECT_EQ(mod->breakProc(), aborts);
        EXPECT_EQ(state(*mod).runEnded.load(), aborts);
        EXPECT_EQ(state(*mod).running.load(), !aborts);
        EXPECT_EQ(mod->getStep(), stepCode);
        ASSERT_EQ(wizard.log.size(), 1u);
        EXPECT_EQ(wizard.log[0] == "breakProc(): Start procesu", aborts) << wizard.log[0];
    }
}

TEST_F(Timers, SwitchLine) {
    port.setBaudRate(cbr57600);
    port.Open();
    mod->switchLine(cbr57600, true);
    EXPECT_EQ(port.opens, 1);
    EXPECT_EQ(port.closes, 0);
    EXPECT_EQ(port.Stopbits(), sb1_0);

    port.setBaudRate(cbr9600);
    mod->switchLine(cbr57600, true);
    EXPECT_EQ(port.closes, 1);
    EXPECT_EQ(port.opens, 2);
    EXPECT_EQ(port.BaudRate(), cbr57600);
    EXPECT_EQ(port.Stopbits(), sb2_0);
    EXPECT_EQ(port.Parity(), paNone);
}

TEST_F(Timers, DispatchPassOnAndIdleSteps) {
    const std::pair<std::uint8_t, std::uint8_t> passOn[] = {{11, 12}, {12, 13}, {22, 26}, {26, 25}, {28, 27}, {33, 35}};
    for (auto [from, to] : passOn) {
        mod->setStep(from);
        EXPECT_EQ(mod->dispatch(), to) << int(from);
    }
    state(*mod).progress = 50;
    state(*mod).lineIndex = 9;
    mod->setStep(26);
    mod->dispatch();
    EXPECT_EQ(state(*mod).progress, 0);
    EXPECT_EQ(state(*mod).lineIndex, 0);

    for (std::uint8_t idle : {1, 2, 4, 14, 32, 36, 39, 0, 200}) {
        mod->setStep(idle);
        EXPECT_EQ(mod->dispatch(), idle);
    }
    EXPECT_TRUE(port.writes.empty());
    EXPECT_TRUE(wizard.log.empty());
    EXPECT_EQ(isp.runs, 0);
}

TEST_F(Timers, Step35RunsTheIspStageOnceThenRests) {
    mod->setStep(35);
    EXPECT_EQ(mod->dispatch(), 36);
    EXPECT_EQ(mod->dispatch(), 36);
    EXPECT_EQ(isp.runs, 1);
}

// A window that closes ends the run wherever it stands, so that no ISP stage
// starts once nobody sees it; only a stage already running is left to end.
TEST_F(Timers, CloseRunEndsTheRunBeforeItsIspStage) {
    for (std::uint8_t at : {9, 27, 31, 33, 35}) {
        state(*mod).running = true;
        state(*mod).runEnded = false;
        mod->setStep(at);
        EXPECT_TRUE(mod->closeRun()) << int{at};
        EXPECT_TRUE(state(*mod).runEnded) << int{at};
        EXPECT_FALSE(state(*mod).running) << int{at};
        mod->setStep(35);
        mod->dispatch();
        EXPECT_EQ(isp.runs, 0) << int{at};
    }
}

TEST_F(Timers, CloseRunRefusedWhileTheIspStageRuns) {
    state(*mod).running = true;
    state(*mod).runEnded = false;
    mod->setStep(35);
    bool closed = true;
    isp.whileRunning = [&] { closed = mod->closeRun(); };
    EXPECT_EQ(mod->dispatch(), 36);
    EXPECT_EQ(isp.runs, 1);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(state(*mod).running);
    EXPECT_FALSE(state(*mod).runEnded);
    // Once the stage is over the run can be ended again.
    EXPECT_TRUE(mod->closeRun());
}

// The worker sleeps until nextLookTick: it must name the first moment at which
// a dispatch without new bytes would act, also across the tick's wrap.
TEST_F(Timers, NextLookIsTheFirstTimerThatComesDue) {
    for (const std::uint32_t start : {kStart, 0xFFFFFE00u}) {
        clock.set(start);
        mod->setStep(13);
        EXPECT_FALSE(mod->nextLookTick().has_value()) << "no timer checked in this step yet";
        mod->dispatch();  // the first request goes out
        EXPECT_EQ(mod->nextLookTick(), std::optional<std::uint32_t>(start + 1000)) << start;
        clock.advance(400);
        mod->dispatch();  // nothing due: nothing sent
        EXPECT_EQ(mod->nextLookTick(), std::optional<std::uint32_t>(start + 1000)) << start;
        clock.set(start + 9500);
        const std::size_t before = writeCount();
        mod->dispatch();  // resent; the next resend would come after the limit
        EXPECT_EQ(writeCount(), before + 1);
        EXPECT_EQ(mod->nextLookTick(), std::optional<std::uint32_t>(start + 10001)) << start;
        clock.set(start + 10001);
        mod->dispatch();
        EXPECT_EQ(mod->getStep(), 2);
        EXPECT_FALSE(mod->nextLookTick().has_value()) << "a step change clears the timers";
    }
}

}  // namespace
}  // namespace vurn::test
