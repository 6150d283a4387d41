// Next, Abort / Start again and the close request in every state a window
// rests or runs in, over a window that records and an engine that answers as
// the real one does where it stands.
#include <ostream>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "fake_run_control.h"
#include "run_report.h"
#include "step_codes.h"
#include "step_texts.h"
#include "recording_window.h"
#include "window_actions.h"

namespace vurn {
namespace {

// The real engine's answers where it stands: an abort is refused past
// programming, a close while its ISP stage runs, and the ISP stage starts
// only after a run that ended with its events removed.
void standAt(test::FakeRunControl& engine, int step, bool active, bool ispRunning) {
    engine.active = active;
    engine.breaks = step <= step::kLastProgramming;
    engine.closes = !ispRunning;
    engine.ispStarts = !active && step == step::kEventsRemoved;
    engine.abortText = userAbortReason(static_cast<std::uint8_t>(step));
}

enum class Press { Next, Abort, Close };

struct Row {
    const char* name;
    int shown;        // the step the window shows
    int engineStep;   // where the engine stands
    bool active;      // a run (or its worker) still going
    bool ispRunning;  // the engine is inside the ISP stage
    Press press;
    bool yes;  // the answer to a question, if one comes
    // What follows:
    int after;
    std::vector<std::string> calls;
    bool asked;
    std::string told;    // an information box, "" for none
    std::string status;  // the status text, "" for none
    bool closes;         // Close only: whether the window may go
};

const std::string kRunFinishing(text::kRunFinishing);
const std::string kIspCannotInterrupt(text::kIspCannotInterrupt);
const std::string kIspStillRunning(text::kIspStillRunning);
// Written out: the words a technician reads after an abort.
const std::string kAborted = "Programming aborted by the user";
const std::string kAbortedInBootloader =
    "Programming aborted by the user: the module is left in its bootloader, and the next run programs it";

// Rows print as their names, not their bytes, in test listings.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

using V = std::vector<std::string>;

const Row kRows[] = {
    // Resting: nothing runs, the window goes at once.
    {"close at 4", 4, 0, false, false, Press::Close, false, 4, {}, false, "", "", true},
    {"close at 6", 6, 0, false, false, Press::Close, false, 6, {}, false, "", "", true},
    {"close at 1 after an abort", 1, 1, false, false, Press::Close, false, 1, {}, false, "", "", true},
    {"close at 2 after a failure", 2, 2, false, false, Press::Close, false, 2, {}, false, "", "", true},
    {"close at 34 after the events removal", 34, 32, false, false, Press::Close, false, 34, {}, false, "", "", true},
    {"close at 39", 39, 39, false, false, Press::Close, false, 39, {}, false, "", "", true},
    {"next at 4", 4, 0, false, false, Press::Next, false, 6, {}, false, "", "", false},
    {"next at 1 does nothing", 1, 1, false, false, Press::Next, false, 1, {}, false, "", "", false},
    // One Next at 33 runs the stage the events removal left: 34, then 36.
    {"next at 33 runs the ISP stage", 33, 32, false, false, Press::Next, false, 36, V{"startIspStage"}, false, "",
     "", false},
    {"next at 34 runs the ISP stage", 34, 32, false, false, Press::Next, false, 36, V{"startIspStage"}, false, "",
     "", false},
    {"start again at 1", 1, 1, false, false, Press::Abort, false, 4, {}, false, "", "", false},
    {"start again at 2", 2, 2, false, false, Press::Abort, false, 4, {}, false, "", "", false},
    {"start again at 39", 39, 39, false, false, Press::Abort, false, 4, {}, false, "", "", false},
    {"abort at 6 starts over", 6, 0, false, false, Press::Abort, false, 4, V{"setStep 4", "endProc"}, false, "", "",
     false},

    // Running, before and during programming.
    {"close at 7 while the run starts ends it", 7, 9, true, false, Press::Close, false, 7, V{"closeRun"}, false, "",
     "", true},
    {"close at 9, No keeps the window", 9, 9, true, false, Press::Close, false, 9, {}, true, "", "", false},
    {"close at 21, Yes aborts and closes", 21, 21, true, false, Press::Close, true, 1, V{"breakProc"}, true, "",
     kAbortedInBootloader, true},
    {"abort at 27, Yes", 27, 27, true, false, Press::Abort, true, 1, V{"breakProc"}, true, "", kAbortedInBootloader,
     false},
    // Before the erase the module still holds its application.
    {"abort at 9, engine at 13, Yes", 9, 13, true, false, Press::Abort, true, 1, V{"breakProc"}, true, "", kAborted,
     false},
    {"abort at 27, engine at 30, Yes", 27, 30, true, false, Press::Abort, true, 1, V{"breakProc"}, true, "",
     kAbortedInBootloader, false},
    {"abort at 27, No", 27, 27, true, false, Press::Abort, false, 27, {}, true, "", "", false},
    {"next at 27 does nothing", 27, 27, true, false, Press::Next, false, 27, {}, false, "", "", false},

    // The window still shows 30, the engine is past it.
    {"abort at 30, engine at 31: refused, says why", 30, 31, true, false, Press::Abort, true, 30, V{"breakProc"},
     true, "", kRunFinishing, false},
    {"close at 30, engine at 31: the run ends before its ISP stage", 30, 31, true, false, Press::Close, true, 30,
     V{"breakProc", "closeRun"}, true, "", kRunFinishing, true},
    {"close at 30, engine in the ISP stage: the window stays", 30, 35, true, true, Press::Close, true, 30,
     V{"breakProc", "closeRun"}, true, "", kIspCannotInterrupt, false},
    {"close at 30, No", 30, 31, true, false, Press::Close, false, 30, {}, true, "", "", false},

    // Past programming: nothing to ask.
    {"close at 31 ends the run before its ISP stage", 31, 31, true, false, Press::Close, false, 31, V{"closeRun"},
     false, "", "", true},
    {"abort at 31 does nothing", 31, 31, true, false, Press::Abort, false, 31, {}, false, "", "", false},
    {"close at 33 while the run heads for the ISP stage", 33, 33, true, false, Press::Close, false, 33,
     V{"closeRun"}, false, "", "", true},
    {"close at 34 while the run heads for the ISP stage", 34, 35, true, false, Press::Close, false, 34,
     V{"closeRun"}, false, "", "", true},
    {"close at 36 while the ISP stage runs: the window stays", 36, 35, true, true, Press::Close, false, 36,
     V{"closeRun"}, false, "", kIspCannotInterrupt, false},
    {"close at 36 once the stage is over", 36, 36, true, false, Press::Close, false, 36, V{"closeRun"}, false, "",
     "", true},
    {"start again at 36 while the ISP stage runs", 36, 35, true, true, Press::Abort, false, 36, {}, false,
     kIspStillRunning, "", false},
    {"next at 34 while the run heads for the ISP stage", 34, 35, true, false, Press::Next, false, 34,
     V{"startIspStage"}, false, "", "", false},
    {"next at 33 while the run heads for the ISP stage", 33, 33, true, false, Press::Next, false, 34,
     V{"startIspStage"}, false, "", "", false},
};

class WindowActions : public ::testing::TestWithParam<Row> {};

TEST_P(WindowActions, LeadWhereTheStateSays) {
    const Row& row = GetParam();
    FakeWindow window;
    test::FakeRunControl engine;
    window.model.resetTexts("1.25");
    // 1 and 2 light the panel lit last: a run shows 9 first.
    if (row.shown == step::kInterrupted || row.shown == step::kFailed) window.model.showStep(step::kAppVersion);
    window.model.showStep(static_cast<std::uint8_t>(row.shown));
    standAt(engine, row.engineStep, row.active, row.ispRunning);
    window.answers = {row.yes};

    bool closes = false;
    switch (row.press) {
        case Press::Next: nextPressed(window, &engine); break;
        case Press::Abort: abortPressed(window, &engine); break;
        case Press::Close: closes = closeRequested(window, &engine); break;
    }

    EXPECT_EQ(window.model.shownStep(), row.after);
    EXPECT_EQ(engine.calls, row.calls);
    if (row.asked) EXPECT_EQ(window.asked, V{std::string(text::kAbortQuestion)});
    else EXPECT_TRUE(window.asked.empty());
    if (row.told.empty()) EXPECT_TRUE(window.told.empty());
    else EXPECT_EQ(window.told, V{row.told});
    EXPECT_EQ(window.model.reason(), row.status);
    EXPECT_EQ(closes, row.closes);
    // The rule the program relies on: a window that goes leaves no run
    // behind that could outlast it.
    if (closes) {
        EXPECT_FALSE(engine.active);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryState, WindowActions, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The run ends while the question is open: a late Yes aborts nothing, and a
// close that asked goes.
TEST(WindowActionsQuestion, RunEndingWhileAskedLeavesNothingToAbort) {
    for (const bool closing : {false, true}) {
        FakeWindow window;
        test::FakeRunControl engine;
        window.model.resetTexts("1.25");
        window.model.showStep(27);
        standAt(engine, 27, true, false);
        window.answers = {true};
        window.onQuestion = [&] {
            standAt(engine, step::kFlashCompleted, false, false);
            window.model.showStep(step::kFlashCompleted);
        };
        const bool closes = closing ? closeRequested(window, &engine) : (abortPressed(window, &engine), false);
        EXPECT_EQ(window.model.shownStep(), step::kFlashCompleted);
        EXPECT_TRUE(engine.calls.empty());
        EXPECT_EQ(closes, closing);
    }
}

// The blink timer is held while the events-removed message is open.
TEST(WindowActionsTimer, EventsRemovedMessageShownOnceWithTheTimerHeld) {
    FakeWindow window;
    window.model.resetTexts("1.25");
    window.model.showStep(step::kEventsRemoved);
    for (int tick = 0; tick < 5; ++tick) blinkTimerTick(window);
    EXPECT_EQ(window.told, V{std::string(text::kEventsRemoved)});
    EXPECT_EQ(window.holds, (std::vector<bool>{true, false}));
    EXPECT_EQ(window.model.shownStep(), step::kFlashCompleted);
}

TEST(WindowActionsStart, LogsTheNoteThenTellsAndShowsStep4) {
    FakeWindow window;
    showStart(window, "P=x.pkg: no such file; the built-in package is in use");
    EXPECT_EQ(window.log, V{"P=x.pkg: no such file; the built-in package is in use"});
    EXPECT_EQ(window.told, V{std::string(text::kStartMessage)});
    EXPECT_EQ(window.model.shownStep(), step::kConnectWire);
    EXPECT_EQ(window.model.windowCaption(), text::windowCaption("1.25"));
}

// The built-in package in place of a missing file is told after the start
// message and stays as the status text until the run starts.
TEST(WindowActionsStart, PackageWarningIsToldAndStaysUntilTheRunStarts) {
    FakeWindow window;
    const std::string warning = "P=x.pkg: no such file. The built-in package v.1.25 (2009-03-07) will be programmed";
    showStart(window, "P=x.pkg: no such file; the built-in package is in use", warning);
    EXPECT_EQ(window.told, (V{std::string(text::kStartMessage), warning}));
    EXPECT_EQ(window.model.shownStep(), step::kConnectWire);
    EXPECT_EQ(window.model.reason(), warning);
    window.showStep(step::kSelectPort);
    EXPECT_EQ(window.model.reason(), warning);
    window.showStep(step::kStarting);
    EXPECT_EQ(window.model.reason(), "");
}

}  // namespace
}  // namespace vurn
