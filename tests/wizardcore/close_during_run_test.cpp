// Closing the window while the worker runs: the close request asks the engine
// on the GUI thread whether a run goes on, while the worker writes the run's
// state (the module's version at step 9, the line index at 27). Built with
// ThreadSanitizer, any read of what the worker writes fails the test.
#include <gtest/gtest.h>

#include <string>

#include "UDataMod.h"
#include "engine_control.h"
#include "fake_isp_stage.h"
#include "line_thread.h"
#include "recording_window.h"
#include "recording_wizard.h"
#include "run_report.h"
#include "step_codes.h"

namespace vurn {
namespace {

struct CloseRow {
    const char* name;
    std::vector<int> shown;  // what the window shows, the last one when it closes
    // Close once the worker has logged this many lines starting with this.
    const char* closeAfter;
    int closeAfterCount;
    bool asked;  // the abort question comes first (and gets Yes)
    int after;   // the step the window then shows
    std::string status;
};

void PrintTo(const CloseRow& row, std::ostream* out) { *out << row.name; }

class CloseDuringRun : public ::testing::TestWithParam<CloseRow> {};

TEST_P(CloseDuringRun, EndsTheRunWithoutRacingTheWorker) {
    const CloseRow& row = GetParam();
    test::FakePort port;
    test::FakeModule module;
    test::RecordingWizard engineSide;  // the engine's hand-overs, thread-safe
    test::FakeIsp isp;
    TLineList lines;
    // Enough lines that the close comes while they are written, at whatever
    // pace the machine keeps.
    for (int i = 0; i < 20000; ++i)
        lines.push_back({static_cast<std::uint16_t>(i), std::string("\x3A\x01\x02\x03", 4)});
    module.lastLineKey = lines.back().Key;
    TFirmInfo package;
    package.Version = "1.24";
    package.Year = 9;
    package.Month = 3;
    package.Day = 7;
    engineSide.answers = {true};

    FakeWindow window;
    window.model.resetTexts(package.Version);
    window.model.choosePort("/dev/fake", true);
    window.answers = {true};
    {
        test::LineThread line(port, module);
        TDataMod mod(port, engineSide, systemClock(), package, lines, isp);
        EngineControl control(mod, {[&] { return mod.startProc(); }, [&] { return mod.startIspStage(); },
                                    [&] { return mod.breakProc(); }});
        ASSERT_TRUE(mod.startProc());
        // The window asks whether the run goes on while the worker writes
        // (a Start again press, a close) and why a start is refused (a Next
        // pressed again), and closes at the row's moment.
        ASSERT_TRUE(test::waitUntil([&] {
            EXPECT_TRUE(control.runActive());
            EXPECT_EQ(control.lastFailureReason(), runStillEndingReason());
            int seen = 0;
            for (const std::string& entry : engineSide.logCopy())
                if (entry.rfind(row.closeAfter, 0) == 0) ++seen;
            return seen >= row.closeAfterCount;
        }));
        for (int code : row.shown) window.model.showStep(static_cast<std::uint8_t>(code));

        EXPECT_TRUE(closeRequested(window, &control));
        mod.waitForWorker();
        EXPECT_FALSE(control.runActive());
        EXPECT_EQ(isp.runs, 0);
        EXPECT_LT(mod.runReport().linesAcknowledged, static_cast<std::int32_t>(lines.size()));
    }
    EXPECT_EQ(window.asked.size(), row.asked ? 1u : 0u);
    EXPECT_EQ(window.model.shownStep(), row.after);
    EXPECT_EQ(window.model.reason(), row.status);
}

const CloseRow kCloseRows[] = {
    // 7 needs no question: the version reply has come, the worker takes it in.
    {"at 7", {7}, "RX:", 1, false, step::kStarting, ""},
    {"at 27, Yes", {7, 9, 21, 22, 26, 27}, "progLn(): wOczek", 200, true, step::kInterrupted,
     "Programming aborted by the user: the module is left in its bootloader, and the next run programs it"},
};

INSTANTIATE_TEST_SUITE_P(Wizard, CloseDuringRun, ::testing::ValuesIn(kCloseRows),
                         [](const ::testing::TestParamInfo<CloseRow>& info) {
                             return std::string(info.param.shown.size() == 1 ? "At7" : "At27AfterYes");
                         });

}  // namespace
}  // namespace vurn
