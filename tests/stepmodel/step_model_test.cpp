// The wizard's step table, headless: what each step lights and enables, what
// the buttons and the blink timer do there, and the texts that carry over
// from one step to the next.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <ostream>
#include <vector>

#include "step_model.h"

using namespace vurn;
using Clock = StepChange::Clock;

namespace {

// A model as the window has it once shown: texts set, step 4.
StepModel started() {
    StepModel model;
    // Must come before showStep: resetTexts puts the model back to step 3, and the captions it
    // sets are the ones that steps 1 and 2 later prefix.
    model.resetTexts("1.25");
    model.showStep(step::kConnectWire);
    return model;
}

std::vector<PanelId> panelsIn(const StepModel& model, PanelColour colour) {
    // The result keeps the order of kPanelsTopDown, so an expected list of several panels has to
    // be written top to bottom.
    std::vector<PanelId> found;
    for (PanelId id : kPanelsTopDown)
        if (model.panel(id).colour == colour) found.push_back(id);
    return found;
}

}  // namespace

struct StepRow {
    // Passed to showStep as a std::uint8_t, so a row can hold 0 to 255.
    int code;
    // The step the model settles on, which differs from code outside the table's range: 0 shows 3,
    // and 45 and 255 show 39.
    int shown;
    // Empty for a step that lights no panel; colour is then not looked at.
    std::optional<PanelId> lit;
    PanelColour colour;
    bool next;
    bool abortShown;
    // Expected only for 26. Row 27 gets there without passing 26 and finds the gauge hidden.
    bool gauge;
    Clock clock;  // with the clock running before the step
    // Compared with statusNote, which is not stepNote: 30 and 32 have a line for a text front end
    // but leave this one empty.
    const char* note;
};

// GoogleTest finds this overload through the namespace of its argument and uses it to name the row
// in a failure; without it the struct would be printed as raw bytes.
void PrintTo(const StepRow& row, std::ostream* out) { *out << "step " << row.code; }

class ShowStep : public ::testing::TestWithParam<StepRow> {};

TEST_P(ShowStep, LightsItsPanelAndSetsTheButtons) {
    const StepRow& row = GetParam();
    StepModel m = started();
    // The clock column holds only if the clock runs beforehand, so a model that does not start it
    // ends the test here.
    ASSERT_EQ(m.showStep(step::kAppVersion).clock, Clock::Start);
    // Back to 4's look with the clock still running: 5 lights nothing and keeps it.
    m.showStep(5);
    // The row's own step comes last, so everything below is the effect of this one call on a model
    // with a running clock and no panel lit by step 5.
    const StepChange change = m.showStep(static_cast<std::uint8_t>(row.code));
    EXPECT_EQ(m.shownStep(), row.shown);
    if (row.lit) {
        EXPECT_EQ(m.panel(*row.lit).colour, row.colour);
        EXPECT_EQ(m.lastLitPanel(), row.lit);
    }
    for (PanelId id : kPanelsTopDown) {
        // An empty row.lit differs from every id, so a step that lights nothing has all panels but
        // one checked for grey. PanelProgISP is left out because its colour outlasts later steps.
        if (id != row.lit && id != PanelId::PanelProgISP) {
            EXPECT_EQ(m.panel(id).colour, PanelColour::Grey);
        }
    }
    EXPECT_EQ(m.next().enabled, row.next);
    EXPECT_EQ(m.abort().shown, row.abortShown);
    EXPECT_EQ(m.gaugeShown(), row.gauge);
    EXPECT_EQ(change.clock, row.clock);
    EXPECT_EQ(m.statusNote(), row.note);
    // Only step 4 asks the window to fill its list of ports.
    EXPECT_EQ(change.fillPorts, row.shown == 4);
    // The caption is checked even where the button is hidden: at 33, 34 and 36 it already reads
    // "Start again" while abortShown is false.
    if (row.shown >= 33) {
        EXPECT_EQ(m.abort().caption, "Start again");
    }
    if (row.shown == 34 || row.shown == 36) {
        EXPECT_EQ(m.panel(PanelId::PanelProgISP).caption, "ISP programing");
    }
    // The port can be chosen at 6 and is locked at 7; for the other steps the table makes no claim
    // about the box.
    if (row.shown == 6 || row.shown == 7) {
        EXPECT_EQ(m.portBoxEnabled(), row.shown == 6);
    }
}

// Before each row: step 9 then 5, so the clock runs and Next is disabled.
INSTANTIATE_TEST_SUITE_P(
    Table, ShowStep,
    ::testing::Values(
        StepRow{0, 3, std::nullopt, PanelColour::Grey, false, false, false, Clock::Keep, ""},
        StepRow{3, 3, std::nullopt, PanelColour::Grey, false, false, false, Clock::Keep, ""},
        StepRow{4, 4, PanelId::P_PolaczRS, PanelColour::Lime, true, false, false, Clock::Stop, ""},
        StepRow{5, 5, std::nullopt, PanelColour::Grey, false, false, false, Clock::Keep, ""},
        StepRow{6, 6, PanelId::P_WybierzCom, PanelColour::Lime, true, false, false, Clock::Keep, ""},
        StepRow{7, 7, PanelId::Pcmd5, PanelColour::Aqua, false, true, false, Clock::Keep, ""},
        // The clock is already running: it keeps its start.
        StepRow{9, 9, PanelId::Pcmd5_Ident, PanelColour::Aqua, false, false, false, Clock::Keep, ""},
        StepRow{21, 21, PanelId::Pcmd5_MemCLR, PanelColour::Aqua, false, false, false, Clock::Keep, ""},
        StepRow{22, 22, PanelId::Pcmd5_MemCLR_OK, PanelColour::Aqua, false, false, false, Clock::Keep, ""},
        StepRow{26, 26, PanelId::Pcmd5_ProgLn, PanelColour::Aqua, false, false, true, Clock::Keep, ""},
        StepRow{27, 27, PanelId::Pcmd5_ProgLn, PanelColour::Aqua, false, false, false, Clock::Keep, ""},
        StepRow{30, 30, std::nullopt, PanelColour::Grey, false, false, false, Clock::Stop, ""},
        StepRow{31, 31, std::nullopt, PanelColour::Grey, false, false, false, Clock::Stop, "Events removing ..."},
        StepRow{32, 32, std::nullopt, PanelColour::Grey, false, false, false, Clock::Keep, ""},
        StepRow{33, 33, std::nullopt, PanelColour::Grey, true, false, false, Clock::Stop,
                "Flash programming completed successfully"},
        StepRow{34, 34, PanelId::PanelProgISP, PanelColour::Lime, true, false, false, Clock::Keep, ""},
        StepRow{36, 36, PanelId::PanelProgISP, PanelColour::Lime, false, false, false, Clock::Keep, ""},
        StepRow{39, 39, PanelId::Pcmd6, PanelColour::Lime, false, true, false, Clock::Stop, ""},
        StepRow{45, 39, PanelId::Pcmd6, PanelColour::Lime, false, true, false, Clock::Stop, ""},
        StepRow{255, 39, PanelId::Pcmd6, PanelColour::Lime, false, true, false, Clock::Stop, ""}));

// Start is returned only when the clock was stopped. After the failure the erase step starts it
// again, though earlier in the run the same step only kept it, so the caller can act on the answer
// without tracking the clock itself.
TEST(StepModel, ClockStartsOncePerRunAndStopsAtTheEnd) {
    StepModel m = started();
    EXPECT_EQ(m.showStep(step::kAppVersion).clock, Clock::Start);
    EXPECT_EQ(m.showStep(step::kMemoryErase).clock, Clock::Keep);
    EXPECT_TRUE(m.clockRunning());
    EXPECT_EQ(m.showStep(step::kFailed).clock, Clock::Stop);
    EXPECT_FALSE(m.clockRunning());
    EXPECT_EQ(m.showStep(step::kMemoryErase).clock, Clock::Start);
    // Step 4 also tells the window to wipe the elapsed time, so a new run does not begin with the
    // old figure.
    EXPECT_TRUE(m.showStep(step::kConnectWire).clearElapsed);
}

TEST(StepModel, ErrorAndInterruptPrefixTheCaptionAsItWasLit) {
    StepModel m = started();
    m.showStep(step::kAppVersion);
    // Step 2 lights no panel of its own: it turns the one lit last red and puts its prefix before
    // that panel's caption.
    m.showStep(step::kFailed);
    EXPECT_EQ(m.shownStep(), 2);
    EXPECT_EQ(m.panel(PanelId::Pcmd5_Ident).colour, PanelColour::Red);
    EXPECT_EQ(m.panel(PanelId::Pcmd5_Ident).caption, "Error !  Device identification");
    EXPECT_EQ(m.abort().caption, "Start again");
    EXPECT_TRUE(m.abort().shown);
    EXPECT_FALSE(m.next().enabled);
    // The lit caption was taken after the prefix: a second 2 prefixes twice.
    m.showStep(step::kFailed);
    EXPECT_EQ(m.panel(PanelId::Pcmd5_Ident).caption, "Error !  Error !  Device identification");
    // A step with its own panel takes over as the one lit last, so the interruption that follows
    // marks Pcmd5_MemCLR and leaves Pcmd5_Ident grey.
    m.showStep(step::kMemoryErase);
    m.showStep(step::kInterrupted);
    EXPECT_EQ(m.panel(PanelId::Pcmd5_MemCLR).colour, PanelColour::Yellow);
    EXPECT_EQ(m.panel(PanelId::Pcmd5_MemCLR).caption, "Interrupted ! Memory erasing");
    // Compares the whole list, so a second yellow panel would fail as well as a missing one.
    EXPECT_EQ(panelsIn(m, PanelColour::Yellow), std::vector<PanelId>{PanelId::Pcmd5_MemCLR});
    EXPECT_EQ(m.panel(PanelId::Pcmd5_Ident).colour, PanelColour::Grey);
}

TEST(StepModel, ErrorBeforeAnyLitPanelOnlyShowsStartAgain) {
    // Made without started(), so no panel has been lit and every caption is still empty. Step 2
    // then has nothing to prefix or colour, yet must still offer a way out through the Abort
    // button.
    StepModel m;
    m.showStep(step::kFailed);
    EXPECT_EQ(m.shownStep(), 2);
    EXPECT_FALSE(m.lastLitPanel());
    for (PanelId id : kPanelsTopDown) {
        EXPECT_EQ(m.panel(id).colour, PanelColour::Grey);
        EXPECT_EQ(m.panel(id).caption, "");
    }
    EXPECT_TRUE(m.abort().shown);
    EXPECT_EQ(m.abort().caption, "Start again");
}

TEST(StepModel, IspPanelKeepsItsResultUntilStep3) {
    StepModel m = started();
    m.showStep(step::kIspShown);
    // Writes caption and colour directly, outside showStep. The steps that follow turn other
    // panels grey but leave this one alone, so the result of the ISP stage stays readable until
    // resetTexts.
    m.setIspPanel("ISP programing .Corrupted program file", PanelColour::Red);
    m.showStep(step::kDisconnectWire);
    EXPECT_EQ(m.panel(PanelId::PanelProgISP).colour, PanelColour::Red);
    EXPECT_EQ(m.panel(PanelId::PanelProgISP).caption, "ISP programing .Corrupted program file");
    m.showStep(step::kConnectWire);
    EXPECT_EQ(m.panel(PanelId::PanelProgISP).colour, PanelColour::Red);
    m.resetTexts("1.25");
    EXPECT_EQ(m.panel(PanelId::PanelProgISP).colour, PanelColour::Grey);
    EXPECT_EQ(m.panel(PanelId::PanelProgISP).caption, "ISP programing");
}

// The tool's "another error": step 2 prefixes the caption step 36 lit, not
// the one the stage wrote since.
TEST(StepModel, IspErrorPrefixesTheCaptionOfStep36) {
    StepModel m = started();
    m.showStep(step::kIspShown);
    m.setIspPanel("ISP programing .Another error", PanelColour::Red);
    // The model remembers "ISP programing" from when the panel was lit, and setIspPanel did not
    // change that. Step 2 therefore overwrites the ".Another error" text with "Error !  ISP
    // programing".
    m.showStep(step::kFailed);
    // Step 39 lights Pcmd6 without touching the red ISP panel, so both results stand side by side.
    m.showStep(step::kDisconnectWire);
    EXPECT_EQ(m.panel(PanelId::PanelProgISP).caption, "Error !  ISP programing");
    EXPECT_EQ(m.panel(PanelId::PanelProgISP).colour, PanelColour::Red);
    EXPECT_EQ(m.panel(PanelId::Pcmd6).colour, PanelColour::Lime);
}

TEST(StepModel, ProgressShowsOnPanelGaugeAndTitleUntilReset) {
    StepModel m = started();
    m.showStep(step::kProgrammingStart);
    // One call feeds three places: 45 goes into the panel's caption, the gauge and the application
    // title.
    m.showProgress(45);
    EXPECT_EQ(m.panel(PanelId::Pcmd5_ProgLn).caption, "Flash programming 45% completed...");
    EXPECT_EQ(m.gaugeValue(), 45);
    EXPECT_EQ(m.applicationTitle(), "FlashVurn480 45%");
    // Lights the same panel again, and must keep the percentage instead of falling back to the
    // plain caption.
    m.showStep(step::kProgramLine);
    EXPECT_EQ(m.panel(PanelId::Pcmd5_ProgLn).caption, "Flash programming 45% completed...");
    // Values above the gauge's range are cut to 100.
    m.showProgress(130);
    EXPECT_EQ(m.gaugeValue(), 100);
    m.showProgress(45);
    m.showStep(step::kFailed);
    // Unlike setIspPanel, showProgress also updates the caption that step 2 prefixes, so the
    // percentage reached is kept in the error line.
    EXPECT_EQ(m.panel(PanelId::Pcmd5_ProgLn).caption, "Error !  Flash programming 45% completed...");
    // Back to step 4 the way Start again goes: the percentage leaves the title and the caption,
    // and the gauge is hidden.
    m.resetTexts("1.25");
    m.showStep(step::kConnectWire);
    EXPECT_EQ(m.applicationTitle(), "FlashVurn480");
    EXPECT_EQ(m.panel(PanelId::Pcmd5_ProgLn).caption, "Flash programming");
    EXPECT_FALSE(m.gaugeShown());
}

TEST(StepModel, ResetTextsGivesEveryTextItsStartingValue) {
    StepModel m = started();
    // The lines up to the reset disturb what it has to restore: the port, the reason, a panel's
    // caption and colour, and the Abort button.
    m.choosePort("COM3", true);
    m.showStep(step::kStarting);
    m.setReason("why");
    m.showStep(step::kFailed);
    const StepChange change = m.resetTexts("2.0");
    EXPECT_TRUE(change.clearPortBox);
    EXPECT_EQ(m.shownStep(), 3);
    // In the order of kPanelsTopDown, because the loop below pairs the two by index; a panel added
    // there needs its caption at the same place here.
    const char* const captions[] = {
        "Connect RS 232 wire to PC port and VURN-480 module",
        "Select COM port",
        "Flash programming starting",
        "Device identification",
        "Memory erasing",
        "Memory erasing completed",
        "Flash programming",
        "ISP programing",
        "Disconnect RS 232 wire",
    };
    for (std::size_t i = 0; i < kPanelCount; ++i) {
        EXPECT_EQ(m.panel(kPanelsTopDown[i]).caption, captions[i]);
        EXPECT_EQ(m.panel(kPanelsTopDown[i]).colour, PanelColour::Grey);
    }
    EXPECT_EQ(m.next().caption, "Next");
    EXPECT_EQ(m.abort().caption, "Abort");
    EXPECT_FALSE(m.abort().shown);
    // The argument of resetTexts is used as the version in the window's title, here "2.0".
    EXPECT_EQ(m.windowCaption(), "VURN-480 module firmware update utility v.2.0");
    EXPECT_EQ(m.portName(), "");
    EXPECT_EQ(m.reason(), "");
    // The port of the last run stays in the status bar.
    EXPECT_EQ(m.statusPort(), "COM3");
}

TEST(StepModel, NextAtStepSixNeedsAPortThatOpened) {
    StepModel m = started();
    m.showStep(step::kSelectPort);
    EXPECT_EQ(m.nextAction(), NextAction::StartRun);
    // The texts are compared with their padding spaces, so a change to the spacing in the model
    // must be made here too.
    EXPECT_EQ(m.portRefusal(), "    COM port not selected !  ");
    // The second argument says whether the port opened. A port that did not is remembered by name,
    // so the refusal can mention it, but it does not let the run start.
    m.choosePort("COM7", false);
    EXPECT_EQ(m.portRefusal(), "    Error opening port COM7 !    ");
    m.choosePort("COM7", true);
    // An empty optional means no objection: Next may start the run.
    EXPECT_EQ(m.portRefusal(), std::nullopt);
    m.forgetPort();
    EXPECT_EQ(m.portRefusal(), "    COM port not selected !  ");
    // Start again forgets the port: it must be chosen anew.
    m.choosePort("COM7", true);
    m.resetTexts("1.25");
    m.showStep(step::kConnectWire);
    m.showStep(step::kSelectPort);
    EXPECT_EQ(m.portRefusal(), "    COM port not selected !  ");
}

struct ButtonRow {
    int step;
    NextAction next;
    // What a press of Abort leads to. It is independent of whether the button is visible: the
    // ShowStep table hides it at 9, where AskToAbort is still expected.
    AbortAction abort;
    // Serves for closeNeedsAbort and abortStillApplies alike, which must agree: if the run ends
    // while the question is open, a late Yes no longer applies.
    bool closeNeedsAbort;
};

void PrintTo(const ButtonRow& row, std::ostream* out) { *out << "step " << row.step; }

class Buttons : public ::testing::TestWithParam<ButtonRow> {};

TEST_P(Buttons, DoWhatTheStepShownAsks) {
    const ButtonRow& row = GetParam();
    StepModel m = started();
    // Every row is reached from a running step, so an answer left over from that step would show
    // up in the rows for setup and for the end.
    m.showStep(step::kAppVersion);
    m.showStep(static_cast<std::uint8_t>(row.step));
    EXPECT_EQ(m.nextAction(), row.next);
    EXPECT_EQ(m.abortAction(), row.abort);
    EXPECT_EQ(m.closeNeedsAbort(), row.closeNeedsAbort);
    EXPECT_EQ(m.abortStillApplies(), row.closeNeedsAbort);
}

// The rows marked true are the ones with AskToAbort, all within 8 to 30. At 31 there is nothing to
// press, from 32 to 36 Start again has to wait until the work is idle, and 39, like 1 and 2,
// starts again at once.
INSTANTIATE_TEST_SUITE_P(
    Table, Buttons,
    ::testing::Values(ButtonRow{1, NextAction::None, AbortAction::StartAgain, false},
                      ButtonRow{2, NextAction::None, AbortAction::StartAgain, false},
                      ButtonRow{3, NextAction::None, AbortAction::None, false},
                      ButtonRow{4, NextAction::ShowSelectPort, AbortAction::ResetSetup, false},
                      ButtonRow{6, NextAction::StartRun, AbortAction::ResetSetup, false},
                      ButtonRow{7, NextAction::None, AbortAction::ResetSetup, false},
                      ButtonRow{8, NextAction::None, AbortAction::AskToAbort, true},
                      ButtonRow{9, NextAction::None, AbortAction::AskToAbort, true},
                      ButtonRow{27, NextAction::None, AbortAction::AskToAbort, true},
                      ButtonRow{30, NextAction::None, AbortAction::AskToAbort, true},
                      ButtonRow{31, NextAction::None, AbortAction::None, false},
                      ButtonRow{32, NextAction::None, AbortAction::StartAgainWhenIdle, false},
                      ButtonRow{33, NextAction::ShowIspReady, AbortAction::StartAgainWhenIdle, false},
                      ButtonRow{34, NextAction::StartIspStage, AbortAction::StartAgainWhenIdle, false},
                      ButtonRow{36, NextAction::None, AbortAction::StartAgainWhenIdle, false},
                      ButtonRow{37, NextAction::None, AbortAction::None, false},
                      ButtonRow{39, NextAction::None, AbortAction::StartAgain, false}));

TEST(StepModel, AbortRunShowsStepOneWithStartAgain) {
    StepModel m = started();
    m.showStep(step::kProgramLine);
    // Does what showing step 1 does: the panel lit last turns yellow and the button becomes "Start
    // again".
    m.abortRun();
    EXPECT_EQ(m.shownStep(), 1);
    EXPECT_EQ(m.panel(PanelId::Pcmd5_ProgLn).colour, PanelColour::Yellow);
    EXPECT_EQ(m.abort().caption, "Start again");
    EXPECT_EQ(m.abortAction(), AbortAction::StartAgain);
}

struct TickRow {
    int step;
    bool nextBlinks;
    bool abortBlinks;
    // Tells the caller what the tick did, so it can tell a changed highlight from a tick with no
    // effect.
    TickAction action;
};

void PrintTo(const TickRow& row, std::ostream* out) { *out << "step " << row.step; }

class Tick : public ::testing::TestWithParam<TickRow> {};

TEST_P(Tick, BlinksTheButtonTheStepOffers) {
    const TickRow& row = GetParam();
    StepModel m = started();
    m.showStep(step::kAppVersion);
    m.showStep(static_cast<std::uint8_t>(row.step));
    // The first tick switches the highlight on and the one below switches it off again. A step
    // with nothing to blink passes the second check trivially, which is why the action is compared
    // as well.
    EXPECT_EQ(m.tick(), row.action);
    EXPECT_EQ(m.next().highlighted, row.nextBlinks);
    EXPECT_EQ(m.abort().highlighted, row.abortBlinks);
    m.tick();
    EXPECT_FALSE(m.next().highlighted);
    EXPECT_FALSE(m.abort().highlighted);
}

// Step 32 answers EventsRemoved without blinking anything. An offered button does not always
// blink: "Start again" does at 2, but a tick at 1 or 39 leaves it alone.
INSTANTIATE_TEST_SUITE_P(Table, Tick,
                         ::testing::Values(TickRow{4, true, false, TickAction::Blinked},
                                           TickRow{6, true, false, TickAction::Blinked},
                                           TickRow{33, true, false, TickAction::Blinked},
                                           TickRow{34, true, false, TickAction::Blinked},
                                           // Next is disabled there: it does not blink.
                                           TickRow{1, false, false, TickAction::None},
                                           TickRow{7, false, false, TickAction::None},
                                           TickRow{2, false, true, TickAction::Blinked},
                                           TickRow{9, false, false, TickAction::None},
                                           TickRow{39, false, false, TickAction::None},
                                           TickRow{32, false, false, TickAction::EventsRemoved}));

TEST(StepModel, BlinkEndsWithTheNextStepExceptAbortAtOneAndTwo) {
    StepModel m = started();
    // One tick leaves the highlight on, the state in which a step change could strand it.
    m.tick();
    ASSERT_TRUE(m.next().highlighted);
    m.showStep(step::kSelectPort);
    EXPECT_FALSE(m.next().highlighted);

    m.showStep(step::kAppVersion);
    m.showStep(step::kFailed);
    m.tick();
    ASSERT_TRUE(m.abort().highlighted);
    // Going from 2 to 1 keeps the highlight, since both steps offer "Start again"; step 4 below
    // clears it.
    m.showStep(step::kInterrupted);
    EXPECT_TRUE(m.abort().highlighted);
    m.showStep(step::kConnectWire);
    EXPECT_FALSE(m.abort().highlighted);

    m.showStep(step::kFailed);
    m.tick();
    // A press ends the highlight by itself, without waiting for a step change.
    m.abortPressed();
    EXPECT_FALSE(m.abort().highlighted);
}

TEST(StepModel, StepsThatLightNoPanelHaveANoteForATextFrontEnd) {
    const std::pair<int, const char*> notes[] = {
        {30, "Resetting the module into its application"},
        {31, "Events removing ..."},
        {32, "Events removed"},
        {33, "Flash programming completed successfully"},
        {29, ""},
        {34, ""},
    };
    for (const auto& [code, note] : notes) EXPECT_EQ(stepNote(static_cast<std::uint8_t>(code)), note) << code;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int code = 0; code < 256; ++code) {
        // A step with a panel of its own needs no note, and a note is only
        // for a step without one.
        if (panelOfStep(static_cast<std::uint8_t>(code))) {
            // The check runs one way only: a step with a panel must have no note, but a step
            // without a panel may lack one too.
            EXPECT_EQ(stepNote(static_cast<std::uint8_t>(code)), "") << code;
        }
    }
}

TEST(StepCodes, RangesSplitTheCodesAsTheButtonsNeed) {
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        // Adds the four answers as 0 or 1. More than one would mean two ranges claim the same code
        // and the buttons' choice would depend on the order of the tests; a sum of 0 is allowed.
        const int kinds = step::isProgrammingStep(c) + step::isSetupStep(c) + step::isAfterProgrammingStep(c) +
                          step::isEndStep(c);
        EXPECT_LE(kinds, 1) << code;
        // Pins both ends of the range: 8 and 30 belong to it, 7 and 31 do not.
        EXPECT_EQ(step::isProgrammingStep(c), code >= 8 && code <= 30) << code;
    }
    // 0 becomes 3 and codes above 39 become 39, while 1 and 2 are kept because they stand for an
    // interruption and a failure rather than a place in the sequence.
    EXPECT_EQ(step::normalisedStep(0), 3);
    EXPECT_EQ(step::normalisedStep(1), 1);
    EXPECT_EQ(step::normalisedStep(2), 2);
    EXPECT_EQ(step::normalisedStep(38), 38);
    EXPECT_EQ(step::normalisedStep(45), 39);
}

// A text front end prints one line per step from shownCaption.
TEST(StepModel, ShownCaptionIsTheLineOfTheStepShown) {
    StepModel fresh;
    fresh.resetTexts("");
    fresh.showStep(step::kFailed);
    // With no panel lit before, the line is the prefix alone. The next step replaces it: the line
    // does not grow to hold both prefixes.
    EXPECT_EQ(fresh.shownCaption(), "Error !  ");
    fresh.showStep(step::kInterrupted);
    EXPECT_EQ(fresh.shownCaption(), "Interrupted ! ");

    StepModel m = started();
    // One model goes through all the rows, so their order matters. 30 has no panel and gives an
    // empty line, yet 2 after it still prefixes the caption lit by 27; likewise 1 takes up the
    // caption lit by 39.
    const std::pair<int, const char*> walk[] = {
        {4, "Connect RS 232 wire to PC port and VURN-480 module"},
        {27, "Flash programming"},
        {30, ""},
        {2, "Error !  Flash programming"},
        {36, "ISP programing"},
        {39, "Disconnect RS 232 wire"},
        {1, "Interrupted ! Disconnect RS 232 wire"},
        {13, ""},
    };
    for (const auto& [code, line] : walk) {
        m.showStep(static_cast<std::uint8_t>(code));
        EXPECT_EQ(m.shownCaption(), line) << code;
    }
}

// What a screen reader hears of each panel, top to bottom, as a run goes on:
// the step shown is told by words, not only by its colour.
TEST(StepModel, PanelStateTextTellsTheCurrentStepAndWhereTheOthersStand) {
    StepModel m;
    m.resetTexts("1.25");
    struct Walk {
        int code;
        std::vector<const char*> states;  // kPanelsTopDown order
    };
    const char* const cur = "current step";
    const char* const busy = "current step, in progress";
    const char* const done = "done";
    const char* const ahead = "not reached";
    // One run on one model, so each row builds on those before it. A panel's state follows from
    // its position: at 9 the third panel is "done" although step 7 was never shown, because it
    // stands above the current one.
    const Walk walk[] = {
        {3, {ahead, ahead, ahead, ahead, ahead, ahead, ahead, ahead, ahead}},
        {4, {cur, ahead, ahead, ahead, ahead, ahead, ahead, ahead, ahead}},
        {6, {done, cur, ahead, ahead, ahead, ahead, ahead, ahead, ahead}},
        {9, {done, done, done, busy, ahead, ahead, ahead, ahead, ahead}},
        {27, {done, done, done, done, done, done, busy, ahead, ahead}},
        // A step without a panel: the one lit last is behind.
        {30, {done, done, done, done, done, done, done, ahead, ahead}},
        {2, {done, done, done, done, done, done, "current step, failed", ahead, ahead}},
        {1, {done, done, done, done, done, done, "current step, interrupted", ahead, ahead}},
        {36, {done, done, done, done, done, done, done, cur, ahead}},
        {39, {done, done, done, done, done, done, done, "completed", cur}},
    };
    for (const Walk& w : walk) {
        m.showStep(static_cast<std::uint8_t>(w.code));
        // The stage writes its result only now, after step 39 has made Pcmd6 current. The ISP
        // panel then answers by its colour, so Lime gives "completed" where the other panels say
        // "done".
        if (w.code == 39) m.setIspPanel("ISP programing .ISP programming completed", PanelColour::Lime);
        for (std::size_t i = 0; i < kPanelCount; ++i)
            EXPECT_EQ(m.panelStateText(kPanelsTopDown[i]), w.states[i]) << "step " << w.code << ", panel " << i;
    }
    // Pcmd6 is still the current panel, so the ISP panel is judged by its result: Red reads
    // "failed" and, below, Yellow reads "interrupted", without the words "current step".
    m.setIspPanel("ISP programing .ISP programing error", PanelColour::Red);
    EXPECT_EQ(m.panelStateText(PanelId::PanelProgISP), "failed");
    m.setIspPanel("ISP programing .Interrupted. The same program version", PanelColour::Yellow);
    EXPECT_EQ(m.panelStateText(PanelId::PanelProgISP), "interrupted");
    // A failure before any panel was lit marks none as current.
    StepModel fresh;
    fresh.showStep(step::kFailed);
    for (PanelId id : kPanelsTopDown) EXPECT_EQ(fresh.panelStateText(id), ahead);
}

// Step 4 is reached through Start again, Abort at 4 to 7, and also straight
// from a run (No to the version question, then No to the ISP stage): every
// way shows the same step 4.
TEST(StepModel, StepFourLooksTheSameHoweverReached) {
    // Gathers what a user could notice at step 4 into one value, so a single comparison covers
    // every way of getting there. A new visible property of that step belongs in this tuple.
    auto look = [](const StepModel& m) {
        return std::tuple(m.abort().shown, m.next().enabled, m.portBoxEnabled(), m.gaugeShown(),
                          m.panelStateText(PanelId::P_PolaczRS));
    };
    const StepModel fresh = started();
    // Each way ends in 4 and has at least one step before it, which the failure message relies on
    // when it names the last but one.
    const std::vector<std::vector<int>> ways = {
        {6, 7, 9, 4},      // the worker after No, No
        {6, 7, 9, 4, 4},   // ... which shows 4 twice
        {6, 3, 4},         // Abort at 6
        {6, 7, 9, 2, 3, 4} // Start again after a failure
    };
    for (const auto& way : ways) {
        StepModel m = started();
        m.choosePort("/dev/ttyS0", true);
        for (int code : way) m.showStep(static_cast<std::uint8_t>(code));
        EXPECT_EQ(look(m), look(fresh)) << "ending " << way[way.size() - 2] << " then 4";
        // Checked on its own as well, because the comparison alone would pass if the fresh model
        // showed the button too.
        EXPECT_FALSE(m.abort().shown);
    }
}

// After the events were removed the run has ended, and only Next starts its
// ISP stage: the window says so at 33 and 34, and nowhere else.
TEST(StepModel, NextHintSaysNextRunsTheIspStageOnlyWhenItWaitsForNext) {
    const std::string hint(text::kNextRunsIsp);
    StepModel m = started();
    // Ends at 32, which the model has to remember: the hint is still empty there and appears only
    // with the step after it.
    for (int code : {7, 9, 27, 30, 31, 32}) {
        m.showStep(static_cast<std::uint8_t>(code));
        EXPECT_EQ(m.nextHint(), "") << code;
    }
    m.showStep(step::kFlashCompleted);
    EXPECT_EQ(m.nextHint(), hint);
    EXPECT_TRUE(m.next().enabled);
    m.showStep(step::kIspReady);
    EXPECT_EQ(m.nextHint(), hint);
    m.showStep(step::kIspShown);
    EXPECT_EQ(m.nextHint(), "");
    m.showStep(step::kDisconnectWire);
    EXPECT_EQ(m.nextHint(), "");

    // The removal got no answer (31 gives up to 33): the stage follows by itself.
    StepModel timedOut = started();
    // The same course without 32. Steps 33 and 34 then give no hint, so it depends on the removal
    // having been seen in this run and not on the step alone.
    for (int code : {7, 9, 30, 31, 33, 34}) {
        timedOut.showStep(static_cast<std::uint8_t>(code));
        EXPECT_EQ(timedOut.nextHint(), "") << code;
    }
    // Start again forgets a removal of the run before.
    StepModel again = started();
    again.showStep(step::kEventsRemoved);
    again.resetTexts("1.25");
    again.showStep(step::kConnectWire);
    again.showStep(step::kFlashCompleted);
    EXPECT_EQ(again.nextHint(), "");
}

// "cannot be interrupted" holds only while the run goes on: it goes once the
// run has ended, however it ended; any other reason stays.
struct RunNoteRow {
    // Used only to name the row in a failure message.
    const char* name;
    std::string_view note;
    std::vector<int> steps;  // shown after the note, in order
    // True when the reason must still read exactly as note after the last step, false when it must
    // be empty.
    bool kept;
};

void PrintTo(const RunNoteRow& row, std::ostream* out) { *out << row.name; }

class RunNotes : public ::testing::TestWithParam<RunNoteRow> {};

TEST_P(RunNotes, LastUntilTheRunEnds) {
    const RunNoteRow& row = GetParam();
    StepModel m = started();
    // Brings the run to 30 before the note is set, so that only the row's own steps can clear it.
    for (int code : {7, 9, 27, 30}) m.showStep(static_cast<std::uint8_t>(code));
    m.setReason(std::string(row.note));
    for (int code : row.steps) m.showStep(static_cast<std::uint8_t>(code));
    EXPECT_EQ(m.reason(), row.kept ? std::string(row.note) : std::string());
}

// The two fixed notes go when the run ends, at 2, 32 or 39, but outlast 33 and 34, which still
// lead on to the ISP stage. The last two rows hold ordinary reasons, which must survive the same
// end steps: the user still has to read them.
const RunNoteRow kRunNoteRows[] = {
    {"finishing, through the ISP stage", text::kRunFinishing, {31, 33, 34, 36}, true},
    {"finishing, the ISP stage ended well", text::kRunFinishing, {31, 33, 34, 36, 39}, false},
    {"finishing, the events removed", text::kRunFinishing, {31, 32}, false},
    {"finishing, the ISP stage failed", text::kRunFinishing, {33, 34, 36, 2}, false},
    {"ISP running", text::kIspCannotInterrupt, {36}, true},
    {"ISP running, then done", text::kIspCannotInterrupt, {36, 39}, false},
    {"ISP running, then failed", text::kIspCannotInterrupt, {36, 2}, false},
    {"a failure's reason stays at 2", "No answer from the module at step 27", {2}, true},
    {"a reason stays at 39", "The events stored in the module were NOT removed", {33, 34, 36, 39}, true},
};

// The rows come from the array, so a new case needs only a new row there. The first argument is
// just a prefix to the test names and does not tie these to the StepModel tests above.
INSTANTIATE_TEST_SUITE_P(StepModel, RunNotes, ::testing::ValuesIn(kRunNoteRows));
