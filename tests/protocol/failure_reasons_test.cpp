// Every way a run fails reaches the user as one reason with the next action,
// in the window's status text and in the log, and the engine tells the
// causes apart instead of calling them all "no answer".
#include <functional>

#include "engine_fixture.h"

namespace vurn::test {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each row is a hand-made report, and both the cause and the advice must appear in the one text it
// yields. Rows that differ only in the step matter: no answer at step 10 points to wire and power,
// while at step 25 the user must hear that the module is left in its bootloader.
TEST(FailureReason, NamesTheCauseAndTheNextAction) {
    using serialio::OpenFailure;
    // The openError text is filled in for each kind, but of these rows only OpenFailure::Other
    // expects it in the reason. An empty name must read as no port chosen, even though that row's
    // kind is Absent.
    const auto port = [](OpenFailure kind, std::string name = "/dev/ttyUSB0") {
        RunReport r;
        r.failure = RunFailure::PortNotOpened;
        r.port = std::move(name);
        r.openFailure = kind;
        r.openError = "Input/output error";
        return r;
    };
    const auto at = [](RunFailure failure, std::uint8_t step) {
        RunReport r;
        r.failure = failure;
        r.step = step;
        return r;
    };
    RunReport refused = at(RunFailure::Refused, 13);
    refused.statusByte = 0x8E;
    RunReport lost = at(RunFailure::LineLost, 27);
    lost.line = 412;
    lost.lineCount = 1199;
    const struct {
        const char* name;
        RunReport report;
        const char* cause;
        const char* action;
    } rows[] = {
        {"port missing", port(OpenFailure::Absent), "Port /dev/ttyUSB0 does not exist", "adapter is plugged in"},
        {"port in use", port(OpenFailure::InUse), "in use by another program", "close that program"},
        {"no permission", port(OpenFailure::PermissionDenied), "No permission to open port /dev/ttyUSB0",
         "dialout group"},
        {"not serial", port(OpenFailure::NotSerial, "/dev/null"), "/dev/null is not a serial port",
         "choose the port the module is wired to"},
        {"other open failure", port(OpenFailure::Other), "Cannot open port /dev/ttyUSB0 (Input/output error)",
         "check the port"},
        {"no port", port(OpenFailure::Absent, ""), "No port was chosen", "choose the port"},
        {"no answer early", at(RunFailure::NoAnswer, 10), "No answer from the module at step 10",
         "check the wire, the module's power and the chosen port"},
        {"no answer in the bootloader", at(RunFailure::NoAnswer, 25), "No answer from the module at step 25",
         "left in its bootloader"},
        {"wrong answer", at(RunFailure::WrongAnswer, 21), "answered at step 21 (memory erasing), but not with",
         "left in its bootloader"},
        {"refused", refused, "refused the programming (status 0x8E, expected 0x0F)", "switch the module off and on"},
        {"hang-up before programming", at(RunFailure::HungUp, 10), "serial line hung up at step 10",
         "choose the port again; then run again"},
        {"hang-up while programming", at(RunFailure::HungUp, 27), "serial line hung up at step 27",
         "left in its bootloader"},
        {"line lost", lost, "Line 412 of 1199 lost", "left in its bootloader: check the wire"},
        {"internal", at(RunFailure::Internal, 21), "Internal failure at step 21", "see the log"},
    };
    for (const auto& row : rows) {
        const std::string reason = failureReason(row.report);
        EXPECT_TRUE(contains(reason, row.cause)) << row.name << ": " << reason;
        EXPECT_TRUE(contains(reason, row.action)) << row.name << ": " << reason;
    }
    // A default report holds no failure, and an empty text is how failureReason() says there is
    // nothing to tell.
    EXPECT_EQ(failureReason(RunReport{}), "");
}

// Zero is not success for this tool: exit codes 5 and 6 are the good ones and 0 is a reported
// error. A code without a meaning of its own, negative ones included, must count as a failure and
// be told with its number.
TEST(IspFailureReason, OnlyResultsThatAreNotGoodAreFailures) {
    const struct {
        IspStageResult result;
        const char* part;  // nullptr: not a failure
    } rows[] = {
        {{IspStageOutcome::NotRun, {}}, nullptr},
        {{IspStageOutcome::Exited, 6}, nullptr},
        {{IspStageOutcome::Exited, 5}, nullptr},
        {{IspStageOutcome::Exited, 0}, "reported an error"},
        {{IspStageOutcome::Exited, 2}, "could not open port /dev/ttyS4"},
        {{IspStageOutcome::Exited, 3}, "got no answer from the module"},
        {{IspStageOutcome::Exited, 7}, "unknown code 7"},
        {{IspStageOutcome::Exited, -1}, "unknown code -1"},
        {{IspStageOutcome::Stopped, {}}, "did not finish in time"},
        {{IspStageOutcome::NoExitCode, {}}, "ended abnormally"},
        {{IspStageOutcome::CopyFailed, {}}, "could not be written"},
        {{IspStageOutcome::StartFailed, {}}, "refused to start"},
    };
    for (const auto& row : rows) {
        const std::string reason = ispFailureReason(row.result, "/dev/ttyS4");
        // Ties the two functions together, so that a result counted as failed cannot come without
        // a text, nor a good one with it.
        EXPECT_EQ(ispStageFailed(row.result), row.part != nullptr) << reason;
        if (!row.part) {
            EXPECT_EQ(reason, "");
            continue;
        }
        EXPECT_TRUE(contains(reason, row.part)) << reason;
        EXPECT_TRUE(contains(reason, "answer No, then Yes to \"Programming ISP?\"")) << reason;
    }
}

// Plays whole runs through the worker, from step 9 to wherever they end, and reads the outcome
// from the engine's state and from what the wizard was shown.
class FailureReasons : public EngineTest {
protected:
    // The base has already built an engine with one line. makeLines(3) gives the keys 0x1000 to
    // 0x1002 and tells the module that 0x1002 is the last, so it has to come before the run
    // starts.
    void SetUp() override {
        EngineTest::SetUp();
        makeLines(3);
        attachModule();
        begin();
    }

    // Enters the run at step 9 by setting the state directly instead of calling startProc(). The
    // queue is replaced, not extended, so an answer left over from an earlier row cannot leak into
    // this one.
    void begin() {
        port.Open();
        state(*mod).running = true;
        mod->setStep(9);
        worker = std::make_unique<TMyThr>(*mod, wizard, clock);
        wizard.answers = {true};
    }

    void runToEnd() {
        // The limit on passes keeps a run that never finishes from hanging the test; the checks
        // after it then fail on the wrong step.
        for (int passes = 0; passes < 20000 && worker->poll(); ++passes) {
        }
    }

    // The status texts but the module's version beside the version question
    // and its removal with the answer: the reasons.
    std::vector<std::string> reasonTexts() const {
        std::vector<std::string> reasons;
        // The rfind() from position 0 is a prefix test, so a reason that merely mentions the
        // module's version further on would still be kept.
        for (const std::string& text : wizard.statusTexts)
            if (!text.empty() && text.rfind("The module holds v ", 0) != 0) reasons.push_back(text);
        return reasons;
    }

    // The one reason told, after checking it went to the window and the log alike.
    std::string toldReason() {
        const std::vector<std::string> reasons = reasonTexts();
        EXPECT_EQ(reasons.size(), 1u);
        // EXPECT_EQ does not stop the function, so this guard keeps front() from being called on
        // an empty vector.
        if (reasons.empty()) return {};
        const std::string reason = reasons.front();
        // The log must hold the very same text behind "! ", as a line of its own; a line that only
        // contains the reason does not count.
        EXPECT_NE(std::find(wizard.log.begin(), wizard.log.end(), "! " + reason), wizard.log.end()) << reason;
        return reason;
    }

    // Built on the current engine, so after makeEngine() it has to be replaced through begin()
    // before the next poll().
    std::unique_ptr<TMyThr> worker;
};

// Runs the worker once for each cause, with the fake module or port spoiled in one way, and checks
// the recorded cause, the step where it struck and the text told to the user.
TEST_F(FailureReasons, EachFailureIsToldByItsOwnCause) {
    const struct {
        const char* name;
        std::function<void(FakeModule&, FakePort&)> arrange;
        RunFailure failure;
        std::uint8_t step;
        const char* part;
    } rows[] = {
        // Neither the application nor a bootloader answers: a bootloader that
        // answers is a module left in it, and the run goes on.
        {"silent module",
         [](FakeModule& m, FakePort&) {
             m.answersPresence = false;
             m.answersBoot = false;
         },
         RunFailure::NoAnswer, 10,
         "No answer from the module at step 10"},
        {"silent bootloader", [](FakeModule& m, FakePort&) { m.answersBoot = false; }, RunFailure::NoAnswer, 13,
         "No answer from the module at step 13"},
        {"refusing bootloader", [](FakeModule& m, FakePort&) { m.bootStatus = 0x8E; }, RunFailure::Refused, 13,
         "(status 0x8E, expected 0x0F)"},
        {"garbled erase acknowledgement", [](FakeModule& m, FakePort&) { m.garblesErase = true; },
         RunFailure::WrongAnswer, 21, "answered at step 21"},
        {"second line lost",
         [](FakeModule& m, FakePort& p) {
             p.onWrite = [&m, &p](const std::string& request) {
                 const std::string reply = m.replyTo(request);
                 if (request.size() > 6 && m.linesSeen >= 2) return;
                 if (!reply.empty()) p.deliver(reply);
             };
         },
         RunFailure::LineLost, 27, "Line 2 of 3 lost"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh module forgets the last line's key, hence the next statement. The texts are
        // cleared because toldReason() accepts exactly one, and arrange() must follow
        // attachModule(), which would otherwise overwrite a hook the row installs.
        module = FakeModule{};
        module.lastLineKey = lines.back().Key;
        wizard.statusTexts.clear();
        wizard.log.clear();
        makeEngine();
        attachModule();
        row.arrange(module, port);
        begin();
        runToEnd();
        EXPECT_EQ(mod->getStep(), 2);
        EXPECT_EQ(state(*mod).failure, row.failure);
        // The engine has already moved on to step 2 when the run ends, so the step of the failure
        // has to be kept apart from the current one.
        EXPECT_EQ(state(*mod).failedAtStep, row.step);
        const std::string reason = toldReason();
        EXPECT_EQ(reason, failureReason(mod->runReport()));
        EXPECT_TRUE(contains(reason, row.part)) << reason;
    }
}

TEST_F(FailureReasons, AHangUpFailsTheRunAtOnceInsteadOfAfterTheTimeLimit) {
    // Without acknowledgements the run stays at step 27, and the loop stops as soon as the first
    // line has reached the module.
    module.acksLines = false;
    while (module.linesSeen == 0 && worker->poll()) {
    }
    ASSERT_EQ(mod->getStep(), 27);

    // Line errors other than a hang-up leave the run to its resends.
    port.raiseErrors(serialio::CE_FRAME | serialio::CE_OVERRUN);
    for (int i = 0; i < 5; ++i) worker->poll();
    EXPECT_EQ(mod->getStep(), 27);

    port.raiseErrors(serialio::CE_HANGUP);
    const std::uint32_t hungUpAt = clock.tickNow();
    runToEnd();
    // Measured in virtual time: a run that noticed the hang-up only at a time limit would have
    // moved the clock much further than 100 ticks.
    EXPECT_LT(clock.tickNow() - hungUpAt, 100u);
    EXPECT_EQ(state(*mod).failure, RunFailure::HungUp);
    EXPECT_EQ(state(*mod).failedAtStep, 27);
    EXPECT_TRUE(contains(toldReason(), "The serial line hung up at step 27"));
}

// A missing answer to the events removal is a notice, not the end of the run: the text is told
// once and the run still reaches step 36, whereas an answered removal ends at step 32 with no
// reason told.
TEST_F(FailureReasons, AnUnansweredEventsRemovalIsToldAndTheRunGoesOn) {
    const struct {
        bool answers;
        bool toldNotRemoved;
    } rows[] = {{true, false}, {false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answers);
        module = FakeModule{};
        module.versionDigits = "100010109";
        module.answersEvents = row.answers;
        package = packageInfo("1.01", 9, 3, 7);
        // Called for its side effect as well: the new module starts with no last-line key, and
        // makeLines() sets it again.
        makeLines(3);
        wizard.statusTexts.clear();
        makeEngine();
        attachModule();
        begin();
        runToEnd();
        EXPECT_EQ(state(*mod).eventsNotRemoved, row.toldNotRemoved);
        if (row.toldNotRemoved) {
            EXPECT_EQ(toldReason(), eventsNotRemovedReason());
            EXPECT_EQ(mod->getStep(), 36);  // the ISP stage still ran
        } else {
            EXPECT_TRUE(reasonTexts().empty());
            EXPECT_EQ(mod->getStep(), 32);
        }
    }
}

// Uses the plain fixture because the run must fail inside startProc(), before any worker exists.
// The whole sentence is compared, so the port's own error text has to appear between the
// parentheses.
TEST_F(EngineTest, APortThatWillNotOpenIsReportedWithThePortsOwnWords) {
    port.openSucceeds = false;
    EXPECT_FALSE(mod->startProc());
    const RunReport report = mod->runReport();
    EXPECT_EQ(report.failure, RunFailure::PortNotOpened);
    EXPECT_EQ(failureReason(report), "Cannot open port /dev/fake (refused by the test): check the port, then try again");
}

}  // namespace
}  // namespace vurn::test
