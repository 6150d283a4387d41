// The worker's poll loop, driven pass by pass on virtual time against a fake
// module that answers at once.
#include <cmath>

#include "engine_fixture.h"

namespace vurn::test {
namespace {

class Worker : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        attachModule();
        makeLines(3);
        port.Open();
        state(*mod).running = true;
        mod->setStep(9);
        worker = std::make_unique<TMyThr>(*mod, wizard, clock);
    }

    // A module at 1.00 meeting a 1.01 package: its events are to be removed.
    void startEventsRemovalRun() {
        module.versionDigits = "100010109";
        package = packageInfo("1.01", 9, 3, 7);
        makeEngine();
        attachModule();
        state(*mod).running = true;
        mod->setStep(9);
        worker = std::make_unique<TMyThr>(*mod, wizard, clock);
        wizard.answers = {true};
    }

    // Polls until the run ends; returns the number of passes.
    int runToEnd(int maxPasses = 20000) {
        int passes = 0;
        while (passes < maxPasses && worker->poll()) ++passes;
        return passes;
    }

    std::unique_ptr<TMyThr> worker;
};

TEST_F(Worker, FirstPollShowsStep9) {
    module.answersVersion = false;
    worker->poll();
    EXPECT_EQ(wizard.steps, std::vector<std::uint8_t>{9});
}

TEST_F(Worker, RunEndedFromOutsideShowsNothingMore) {
    // The version reply arrives in the poll during which the user aborts.
    wizard.answers = {true};
    mod->endProc();
    EXPECT_FALSE(worker->poll());
    EXPECT_TRUE(wizard.steps.empty());
    EXPECT_TRUE(wizard.questions.empty());
}

TEST_F(Worker, ConfirmedRunWithoutEventsGoesStraightToIsp) {
    wizard.answers = {true};
    runToEnd();
    EXPECT_EQ(wizard.steps, (std::vector<std::uint8_t>{9, 21, 22, 26, 27, 30}));
    EXPECT_EQ(wizard.progress, (std::vector<std::int32_t>{33, 100}));
    ASSERT_EQ(wizard.questions.size(), 1u);
    EXPECT_EQ(wizard.questions[0].rfind("Warning|Firmware revision (v 1.23 2009-03-07) is NOT a newer", 0), 0u);
    EXPECT_EQ(module.linesSeen, 3);
    EXPECT_EQ(isp.runs, 1);
    EXPECT_EQ(mod->getStep(), 36);
    EXPECT_TRUE(state(*mod).runEnded);
    EXPECT_FALSE(state(*mod).running);
    EXPECT_EQ(worker->sleepInterval(), kProgrammingPollMs);
}

TEST_F(Worker, ProgressIsWrittenOnlyWhenItChanges) {
    makeLines(150);
    wizard.answers = {true};
    runToEnd();
    std::vector<std::int32_t> expected;
    for (int done = 1; done < 150; ++done) {
        const int p = static_cast<int>(std::nearbyint(done * 100.0 / 150));  // ties to even
        if (expected.empty() || expected.back() != p) expected.push_back(p);
    }
    expected.push_back(100);
    EXPECT_EQ(wizard.progress, expected);
}

TEST_F(Worker, EventsRemovedRestsAtStep32WithoutIsp) {
    startEventsRemovalRun();
    runToEnd();
    EXPECT_EQ(wizard.steps, (std::vector<std::uint8_t>{9, 21, 22, 26, 27, 30, 31, 32}));
    EXPECT_EQ(module.eventsRemovals, 1);
    EXPECT_EQ(isp.runs, 0);
    EXPECT_EQ(mod->getStep(), 32);
    EXPECT_TRUE(state(*mod).runEnded);
}

TEST_F(Worker, UnansweredEventsRemovalShows33Then34HalfASecondLater) {
    module.answersEvents = false;
    startEventsRemovalRun();
    runToEnd();
    ASSERT_EQ(wizard.steps, (std::vector<std::uint8_t>{9, 21, 22, 26, 27, 30, 31, 33, 34}));
    const auto n = wizard.stepTicks.size();
    EXPECT_EQ(wizard.stepTicks[n - 1] - wizard.stepTicks[n - 2], 500u);
    EXPECT_EQ(isp.runs, 1);
    EXPECT_EQ(mod->getStep(), 36);
}

TEST_F(Worker, NoThenYesRunsOnlyTheIspStage) {
    wizard.answers = {false, true};
    runToEnd();
    EXPECT_EQ(wizard.steps, (std::vector<std::uint8_t>{9, 36}));
    EXPECT_EQ(wizard.questions.back(), "Warning|Programming ISP?");
    EXPECT_EQ(module.linesSeen, 0);
    EXPECT_EQ(isp.runs, 1);
    EXPECT_EQ(mod->getStep(), 36);
}

// The question names the package's version only: the module's, with its
// build day, stands in the status text until the question is answered.
TEST_F(Worker, ModuleVersionStandsBesideTheVersionQuestion) {
    const std::string note = "status The module holds v 1.20 2009-01-09; the package is v 1.23 2009-03-07";
    const std::string asked = "question Warning|Firmware revision (v 1.23 2009-03-07) is a newer version for this "
                              "device !\rContinue with programming ?";
    const std::string ispAsked = "question Warning|Programming ISP?";
    const struct {
        std::deque<bool> answers;
        std::vector<std::string> seen;
    } rows[] = {
        {{true}, {note, asked, "status "}},
        {{false, true}, {note, asked, ispAsked, "status "}},
        {{false, false}, {note, asked, ispAsked, "status "}},
    };
    for (const auto& row : rows) {
        worker.reset();
        module = FakeModule();
        module.versionDigits = "120090109";
        makeLines(3);
        makeEngine();
        attachModule();
        state(*mod).running = true;
        mod->setStep(9);
        worker = std::make_unique<TMyThr>(*mod, wizard, clock);
        wizard.events.clear();
        wizard.answers = row.answers;
        runToEnd();
        std::vector<std::string> seen;
        for (const std::string& event : wizard.events)
            if (event.rfind("status", 0) == 0 || event.rfind("question", 0) == 0) seen.push_back(event);
        EXPECT_EQ(seen, row.seen) << row.answers.size() << " answers";
    }
}

TEST_F(Worker, NoThenNoAbortsTheRun) {
    wizard.answers = {false, false};
    EXPECT_LT(runToEnd(), 100);
    EXPECT_EQ(wizard.steps, (std::vector<std::uint8_t>{9, 4, 4}));
    EXPECT_EQ(wizard.log.back(), "breakProc(): Start procesu");
    EXPECT_TRUE(state(*mod).runEnded);
    EXPECT_EQ(isp.runs, 0);
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(Worker, NoWhileAnotherStepIsShownEndsTheRun) {
    wizard.answers = {false};
    wizard.reportedShownStep = 7;
    EXPECT_LT(runToEnd(), 100);
    EXPECT_EQ(wizard.steps, (std::vector<std::uint8_t>{9, 4}));
    EXPECT_EQ(wizard.questions.size(), 1u);
    EXPECT_TRUE(state(*mod).confirmText.empty());
    EXPECT_TRUE(state(*mod).runEnded);
    EXPECT_FALSE(state(*mod).running);
    EXPECT_EQ(isp.runs, 0);
}

TEST_F(Worker, FailureShowsStep2AndEndsTheRun) {
    module.answersPresence = false;
    module.answersBoot = false;
    wizard.answers = {true};
    runToEnd();
    EXPECT_EQ(wizard.steps, (std::vector<std::uint8_t>{9, 2}));
    EXPECT_EQ(mod->getStep(), 2);
    EXPECT_EQ(state(*mod).failure, RunFailure::NoAnswer);
    EXPECT_EQ(state(*mod).failedAtStep, 10);
    EXPECT_TRUE(state(*mod).runEnded);
    EXPECT_FALSE(state(*mod).running);
}

TEST_F(Worker, ModuleLeftInItsBootloaderIsProgrammedWithoutAQuestion) {
    module.answersVersion = false;
    module.answersPresence = false;
    runToEnd();
    EXPECT_EQ(wizard.steps, (std::vector<std::uint8_t>{9, 21, 22, 26, 27, 30}));
    EXPECT_TRUE(wizard.questions.empty());
    EXPECT_EQ(module.linesSeen, 3);
    EXPECT_EQ(isp.runs, 1);
    EXPECT_EQ(mod->getStep(), 36);
}

TEST_F(Worker, RefusedBootloaderShowsStep2) {
    module.bootStatus = 0x05;
    wizard.answers = {true};
    runToEnd();
    EXPECT_EQ(wizard.steps, (std::vector<std::uint8_t>{9, 2}));
    EXPECT_EQ(state(*mod).failure, RunFailure::Refused);
    EXPECT_EQ(state(*mod).failedAtStep, 13);
    EXPECT_EQ(module.linesSeen, 0);
}

TEST_F(Worker, FailureInsideDispatchEndsTheRunAsStep2) {
    isp.fails = true;
    wizard.answers = {false, true};
    runToEnd();
    EXPECT_EQ(wizard.steps, (std::vector<std::uint8_t>{9, 36, 2}));
    ASSERT_GE(wizard.log.size(), 2u);
    EXPECT_EQ(wizard.log[wizard.log.size() - 2], "dispatch(): ISP tool vanished");
    // The module's version stood beside the version question until its answer.
    EXPECT_EQ(wizard.statusTexts,
              (std::vector<std::string>{"The module holds v 1.23 2009-03-15; the package is v 1.23 2009-03-07", "",
                                        "Internal failure at step 35: see the log; nothing more was sent"}));
    EXPECT_EQ(mod->getStep(), 2);
    EXPECT_EQ(state(*mod).failure, RunFailure::Internal);
    EXPECT_TRUE(state(*mod).runEnded);
}

// A step waiting for an answer that never comes is looked at when a resend
// or its limit is due, not at every poll, and sends the same frames in the
// same order as the fixed poll rhythm did, its limit acting no later.
TEST_F(Worker, ASilentStepIsLookedAtWhenATimerIsDueNotAtEveryPoll) {
    struct Run {
        int passes = 0;
        std::vector<std::string> frames;
        std::uint32_t endTick = 0;
    };
    auto run = [this](bool fixedRhythm) {
        nextKey = 0x0001;
        makeEngine();
        attachModule();
        module.answersBoot = false;
        wizard.answers = {true};
        port.writes.clear();
        clock.set(kStart);
        port.Open();
        state(*mod).running = true;
        mod->setStep(9);
        worker = std::make_unique<TMyThr>(*mod, wizard, clock);
        if (fixedRhythm) worker->keepFixedRhythm();
        Run r;
        r.passes = runToEnd();
        r.frames = port.writes;
        r.endTick = clock.tickNow();
        return r;
    };
    const Run fixed = run(true), woken = run(false);
    EXPECT_EQ(state(*mod).failure, RunFailure::NoAnswer);
    EXPECT_EQ(state(*mod).failedAtStep, 13);
    EXPECT_EQ(woken.frames, fixed.frames);
    EXPECT_LE(woken.endTick, fixed.endTick);
    EXPECT_LT(fixed.endTick - woken.endTick, kPollMs);
    // Ten seconds of step 13 are 500 polls at 20 ms; eleven requests and the
    // limit need a dozen looks.
    EXPECT_GT(fixed.passes, 500);
    EXPECT_LT(woken.passes, 30);
}

// A wizard that fails while the worker hands it a step: the loop ends, the
// run is not left marked as running, and the failure is on stderr.
TEST_F(Worker, WizardFailureEndsTheLoopAndLeavesATrace) {
    wizard.answers = {};  // the confirmation question finds no answer and throws
    ::testing::internal::CaptureStderr();
    worker->Execute();
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(worker->finished());
    EXPECT_FALSE(state(*mod).running);
    EXPECT_TRUE(state(*mod).runEnded);
    EXPECT_EQ(trace.rfind("flashvurn480: the worker stopped: the wizard failed to take a step: unexpected question: ", 0),
              0u)
        << trace;
}

}  // namespace
}  // namespace vurn::test
