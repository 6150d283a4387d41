#pragma once
// The wizard's part played on a terminal: steps as lines with the panel's
// text, a progress bar, questions answered on standard input or by option,
// and the full log to a file. Every call is carried out as the GUI thread (by
// the caller holding the GUI token here), in the order the worker made them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "clock.h"
#include "cli_options.h"
#include "gui_thread.h"
#include "progress_line.h"
#include "shown_steps.h"
#include "wizard_bridge.h"

namespace vurn {

class TerminalBridge : public WizardBridge {
public:
    // `readLine` returns the user's typed answer, or nothing at end of input
    // or once the abort flag is set.
    using LineReader = std::function<std::optional<std::string>(const std::atomic<bool>& abandon)>;

    struct Settings {
        std::string portName;
        AutoAnswer answer = AutoAnswer::Ask;
        bool quiet = false;
        LineRewrite progress = LineRewrite::None;  // how to rewrite one line; None: print every 10 %
        bool echoAnswers = false;      // answers typed ahead (not on a terminal) are shown
        std::size_t totalBytes = 0;    // bytes of all data line frames
    };

    TerminalBridge(GuiThread& gui, Clock& clock, Settings settings, std::ostream& out, std::ostream* log,
                   LineReader readLine);

    void showStep(std::uint8_t code) override;
    std::uint8_t shownStep() override;
    void showProgress(std::int32_t percent) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    void addLog(const std::string& line) override;
    void setIspPanel(const std::string& caption, PanelColour colour) override;
    std::string portName() override { return settings_.portName; }
    // The command line prints a run's reason once, with its outcome.
    void showStatusText(const std::string&) override {}

    // Questions still open or yet to come are answered No. `notice`, when
    // given, is printed once, before anything the abandonment causes:
    // by the question open now, or else at once.
    void abandonQuestions(const std::string& notice = "");
    // The shown step, readable without waiting for the GUI thread.
    std::uint8_t lastShownStep() const { return shown_.load(); }
    bool everShown(std::uint8_t code) const;
    std::string ispPanel() const;
    // Prints a line on the GUI thread, in order with the rest.
    void say(const std::string& line);
    // Puts every log line so far into the log file: once the run is over.
    void finishLog();

private:
    void showStepNow(std::uint8_t code);
    void endProgressLine();
    void printNotice();
    // Puts what the log holds into its file (GUI thread).
    void flushLog();

    GuiThread& gui_;
    Settings settings_;
    std::ostream& out_;
    std::ostream* log_;
    Clock& clock_;
    std::uint32_t logFlushedAt_;  // GUI thread only
    LineReader readLine_;
    std::atomic<bool> abandon_{false};
    std::atomic<std::uint8_t> shown_{3};

    // The programming panel's caption stays as it was lit: the percentage
    // has a line of its own here.
    ShownSteps steps_;
    // GUI thread only.
    bool progressOpen_ = false;
    std::size_t progressWidth_ = 0;  // of the line now shown, for blanks over its rest
    std::optional<std::int32_t> lastPrintedTens_;

    std::mutex noticeLock_;
    std::string notice_;
    bool noticeShown_ = false;

    mutable std::mutex factsLock_;
    std::uint64_t shownSet_[4] = {};
    std::string ispPanel_;
};

}  // namespace vurn
