// The terminal's part of the wizard, run on a queue thread as in the program.
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <thread>

#include "gui_queue_thread.h"
#include "progress_line.h"
#include "terminal_bridge.h"

namespace vurn {
namespace {

// Drives a TerminalBridge as the wizard does and compares, byte for byte, what it prints to the
// terminal stream and writes to the log. The fixture's make() builds a bridge over shared fakes: a
// clock moved by hand, two string streams, and a reader that hands out the typed lines and counts
// its calls. The tests cover step panels, yes/no questions answered by a person, by option or by
// an abort, progress lines, and quiet mode. Output piles up in one stream for the whole test, so a
// test clears it when only later output matters.
class TerminalBridgeTest : public ::testing::Test {
protected:
    std::unique_ptr<TerminalBridge> make(AutoAnswer answer = AutoAnswer::Ask, bool quiet = false, bool echo = false,
                                         LineRewrite progress = LineRewrite::None) {
        TerminalBridge::Settings s;
        s.progress = progress;
        s.echoAnswers = echo;
        s.portName = "/dev/ttyUSB0";
        s.answer = answer;
        s.quiet = quiet;
        s.totalBytes = 10000;
        return std::make_unique<TerminalBridge>(gui, clock, s, out, &log,
                                                [this](const std::atomic<bool>& abandon) -> std::optional<std::string> {
                                                    // Counted before the abandon check, so a reads of 0
                                                    // proves that the bridge never turned to the reader
                                                    // at all. An empty script returns nullopt, which
                                                    // stands for end of input.
                                                    ++reads;
                                                    if (abandon || typed.empty()) return std::nullopt;
                                                    const std::string line = typed.front();
                                                    typed.pop_front();
                                                    return line;
                                                });
    }

    GuiQueueThread gui;
    ManualClock clock{5000};
    std::ostringstream out, log;
    std::deque<std::string> typed;
    int reads = 0;
};

TEST_F(TerminalBridgeTest, StepsPrintTheirPanelAndFailuresMarkTheLastLitPanel) {
    auto bridge = make();
    // Code 13 prints no line yet counts as shown, and the second 21 adds nothing. Code 2 marks the
    // erasing panel, not the later reset of code 30, and a repeated 2 prints again because each
    // one puts another "Error !" before the text.
    for (std::uint8_t code : {9, 13, 21, 21, 30, 2, 2}) bridge->showStep(code);
    EXPECT_EQ(out.str(),
              "[9] Device identification\n"
              "[21] Memory erasing\n"
              "[30] Resetting the module into its application\n"
              "[2] Error !  Memory erasing\n"
              "[2] Error !  Error !  Memory erasing\n");
    EXPECT_EQ(bridge->shownStep(), 2);
    EXPECT_TRUE(bridge->everShown(13));
    EXPECT_FALSE(bridge->everShown(22));
}

TEST_F(TerminalBridgeTest, QuestionsOnTheTerminal) {
    auto bridge = make();
    typed = {"maybe", "y"};
    // The carriage return inside the question comes out as a line break. "maybe" is neither
    // answer, so the bridge prompts again on the same line and takes the "y" from a second read.
    EXPECT_TRUE(bridge->askYesNo("Line one\rContinue with programming ?", "Warning"));
    EXPECT_EQ(out.str(),
              "Warning: Line one\nContinue with programming ? [y/n] please answer y or n: ");
    typed = {"n"};
    EXPECT_FALSE(bridge->askYesNo("Programming ISP?", "Warning"));
    EXPECT_FALSE(bridge->askYesNo("Programming ISP?", "Warning"));  // end of input
    // Two reads for "maybe" and "y", one for "n", and one that met the end of input and counted as
    // no.
    EXPECT_EQ(reads, 4);
}

TEST_F(TerminalBridgeTest, AnswersTypedAheadAreEchoed) {
    auto bridge = make(AutoAnswer::Ask, false, true);
    // With echo on, the bridge itself prints the answer and the line end. Input that was not typed
    // at the prompt leaves no trace on the screen, so without this the next output would run on
    // behind the question.
    typed = {"n"};
    EXPECT_FALSE(bridge->askYesNo("Programming ISP?", "Warning"));
    EXPECT_EQ(out.str(), "Warning: Programming ISP? [y/n] n\n");
}

TEST_F(TerminalBridgeTest, AnswersGivenByOptionOrAbandoned) {
    auto yes = make(AutoAnswer::Yes);
    EXPECT_TRUE(yes->askYesNo("Programming ISP?", "Warning"));
    auto no = make(AutoAnswer::No);
    EXPECT_FALSE(no->askYesNo("Programming ISP?", "Warning"));
    auto asked = make();
    // A "y" is ready to be read, so the false below can only come from the abandonment, not from a
    // lack of input.
    typed = {"y"};
    asked->abandonQuestions();
    EXPECT_FALSE(asked->askYesNo("Programming ISP?", "Warning"));
    EXPECT_EQ(reads, 0);
}

// --isp-only answers as a wizard user does for the ISP stage alone.
TEST_F(TerminalBridgeTest, IspStageAloneAnswersNoThenYes) {
    auto bridge = make(AutoAnswer::IspOnly);
    EXPECT_FALSE(bridge->askYesNo("Firmware revision ... !\rContinue with programming ?", "Warning"));
    EXPECT_TRUE(bridge->askYesNo("Programming ISP?", "Warning"));
    EXPECT_EQ(out.str(), "Warning: Firmware revision ... !\nContinue with programming ? [y/n] no\n"
                         "Warning: Programming ISP? [y/n] yes\n");
    EXPECT_EQ(reads, 0);
}

// Quiet, a question is shown only where a person must answer it.
TEST_F(TerminalBridgeTest, QuietShowsOnlyQuestionsAPersonAnswers) {
    const struct {
        const char* name;
        AutoAnswer answer;
        bool typedAhead;
        bool shown;
    } cases[] = {
        {"--yes", AutoAnswer::Yes, false, false},
        {"--isp-only", AutoAnswer::IspOnly, false, false},
        {"answers piped in", AutoAnswer::Ask, true, false},
        {"asked on the terminal", AutoAnswer::Ask, false, true},
    };
    for (const auto& c : cases) {
        out.str("");
        // Refilled for each case, because a case answered by option leaves its "y" unread. The
        // typedAhead column is passed on as the echo setting, which is how the bridge learns that
        // nobody is at the prompt.
        typed = {"y"};
        auto bridge = make(c.answer, true, c.typedAhead);
        bridge->askYesNo("Programming ISP?", "Warning");
        EXPECT_EQ(out.str().empty(), !c.shown) << c.name << ": " << out.str();
    }
}

// The abort warning comes before every effect of the abort, the answer the
// open question gets included, and only once.
TEST_F(TerminalBridgeTest, AbortWarningPrecedesTheAbandonedAnswers) {
    // Set from inside the reader, so that the abort below surely meets an open question and not
    // one still about to be asked.
    std::atomic<bool> waiting{false};
    TerminalBridge bridge(gui, clock, TerminalBridge::Settings{}, out, &log,
                          [&](const std::atomic<bool>& abandon) -> std::optional<std::string> {
                              waiting = true;
                              while (!abandon) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                              return std::nullopt;
                          });
    bool answer = true;
    std::thread worker([&] { answer = bridge.askYesNo("Continue with programming ?", "Warning"); });
    while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    bridge.abandonQuestions("Termintation of programming will make the device unusable !");
    // The join comes before answer and out are looked at: the worker writes both, and neither is
    // guarded by a lock.
    worker.join();
    EXPECT_FALSE(answer);
    EXPECT_FALSE(bridge.askYesNo("Programming ISP?", "Warning"));
    bridge.showStep(1);
    // The whole text is compared, so a second warning would fail the test. The open question's
    // line is ended first, then come the warning and the answer taken as no; a question asked
    // after the abort gets its no on its own line.
    EXPECT_EQ(out.str(),
              "Warning: Continue with programming ? [y/n] \n"
              "Termintation of programming will make the device unusable !\n"
              "aborted: taken as no\n"
              "Warning: Programming ISP? [y/n] no (aborted)\n"
              "[1] Interrupted ! \n");
}

TEST_F(TerminalBridgeTest, AbortWarningWithNoQuestionOpenIsPrintedAtOnce) {
    auto bridge = make();
    bridge->showStep(27);
    // No question line is open here, so the warning needs no line break before it and no "taken as
    // no" follows it.
    bridge->abandonQuestions("Termintation of programming will make the device unusable !");
    EXPECT_EQ(out.str(), "[27] Flash programming\nTermintation of programming will make the device unusable !\n");
    EXPECT_FALSE(bridge->askYesNo("Programming ISP?", "Warning"));
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(out.str(), "[27] Flash programming\nTermintation of programming will make the device unusable !\n"
                         "Warning: Programming ISP? [y/n] no (aborted)\n");
}

TEST_F(TerminalBridgeTest, ProgressOffATerminalEveryTenPercentAndHundredOnce) {
    auto bridge = make();
    bridge->showStep(27);
    // Drops the panel line, so that only progress lines are compared.
    out.str("");
    // The first value prints, then only a value that reaches a new ten: 9 and 15 are passed over,
    // as is the second 100. Rates are averages since the start: 21% of 10000 bytes after 5 s is
    // 2100 / 5 = 420 B/s, and the other 7900 bytes need about 19 s. A bar cell stands for 5%,
    // rounded down, so 3% fills none and 21% fills four.
    for (int p : {3, 9, 10, 15, 21, 100, 100}) {
        clock.advance(1000);
        bridge->showProgress(p);
    }
    EXPECT_EQ(out.str(),
              "Flash programming 3% completed... [--------------------] 300 B/s, 32 s left\n"
              "Flash programming 10% completed... [##------------------] 333 B/s, 27 s left\n"
              "Flash programming 21% completed... [####----------------] 420 B/s, 19 s left\n"
              "Flash programming 100% completed... [####################] 1667 B/s, 0 s left\n");
}

// Rewritten in place: a terminal erases the rest with an escape sequence; a
// console that would print it gets blanks over what a longer line left.
TEST_F(TerminalBridgeTest, ProgressRewrittenInPlace) {
    // 500 bytes in 1 ms make 500000 B/s, while 10000 bytes in 20 s make only 500 B/s. That lets
    // the earlier line be the longer one, although its percentage is shorter.
    const std::string first = progressLine(5, 10000, 1);
    const std::string second = progressLine(100, 10000, 20000);
    ASSERT_GT(first.size(), second.size());  // so that blanks are needed
    const struct {
        LineRewrite rewrite;
        std::string expected;
    } cases[] = {
        {LineRewrite::Escapes, "\r" + first + "\x1b[K\r" + second + "\x1b[K\n"},
        {LineRewrite::CarriageReturn, "\r" + first + "\r" + second + std::string(first.size() - second.size(), ' ') + "\n"},
    };
    for (const auto& c : cases) {
        auto bridge = make(AutoAnswer::Ask, false, false, c.rewrite);
        bridge->showStep(27);
        out.str("");
        clock.advance(1);
        bridge->showProgress(5);
        // With the 1 ms above this makes the 20000 ms that the second expected line was built
        // with. The clock is not reset between cases, so each bridge must measure from its own
        // start.
        clock.advance(19999);
        bridge->showProgress(100);
        EXPECT_EQ(out.str(), c.expected) << static_cast<int>(c.rewrite);
    }
}

TEST_F(TerminalBridgeTest, LogAndIspPanel) {
    auto bridge = make();
    bridge->addLog("TX:00 49 53 54 ");
    bridge->setIspPanel("ISP programing .ISP programming completed", PanelColour::Lime);
    // Log text goes to the log stream alone, with a line end added and its trailing blank kept.
    // The panel's prefix and colour belong to the printed line only; ispPanel() gives back the
    // bare text.
    EXPECT_EQ(log.str(), "TX:00 49 53 54 \n");
    EXPECT_EQ(out.str(), "[ISP] ISP programing .ISP programming completed (lime)\n");
    EXPECT_EQ(bridge->ispPanel(), "ISP programing .ISP programming completed");
}

TEST_F(TerminalBridgeTest, QuietPrintsNothingButKeepsTheLog) {
    auto bridge = make(AutoAnswer::Yes, true);
    bridge->showStep(21);
    bridge->showProgress(50);
    bridge->setIspPanel("ISP programing .Another error", PanelColour::Red);
    bridge->addLog("RX:69 ");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(log.str(), "RX:69 \n");
}

}  // namespace
}  // namespace vurn
