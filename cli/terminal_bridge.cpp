/*
 * Plays the wizard's part on a text stream. Calls that print or log go through runOnGuiThread,
 * which keeps their lines in order and lets the progress bar's state do without a lock. Facts that
 * other threads read directly are kept apart: shown_ and abandon_ are atomic, factsLock_ guards
 * the set of shown steps and the ISP caption, and noticeLock_ the notice. A rewritten progress
 * line stays open, so other output closes it first.
 */
#include "terminal_bridge.h"

#include "engine_texts.h"
#include "progress_line.h"

namespace vurn {

TerminalBridge::TerminalBridge(GuiThread& gui, Clock& clock, Settings settings, std::ostream& out,
                               std::ostream* log, LineReader readLine)
    : gui_(gui),
      settings_(std::move(settings)),
      out_(out),
      log_(log),
      clock_(clock),
      logFlushedAt_(clock.tickNow()),
      readLine_(std::move(readLine)),
      steps_(clock) {}

void TerminalBridge::showStep(std::uint8_t code) {
    runOnGuiThread(gui_, [&] { showStepNow(code); });
}

void TerminalBridge::showStepNow(std::uint8_t code) {
    flushLog();
    const ShownSteps::Shown shown = steps_.show(code);
    // Recorded before the quiet check below, so shownStep and everShown also hold on a quiet run.
    shown_ = shown.code;
    {
        std::lock_guard<std::mutex> g(factsLock_);
        // One bit per code, 64 to a word: code 70 is bit 6 of word 1.
        shownSet_[shown.code / 64] |= std::uint64_t{1} << (shown.code % 64);
    }
    // Lighting the same panel again changes nothing the user would see.
    if (settings_.quiet || shown.text.empty() || shown.repeated) return;
    endProgressLine();
    out_ << "[" << int{shown.code} << "] " << shown.text << std::endl;
}

std::uint8_t TerminalBridge::shownStep() {
    std::uint8_t code = 0;
    runOnGuiThread(gui_, [&] { code = shown_; });
    return code;
}

void TerminalBridge::showProgress(std::int32_t percent) {
    runOnGuiThread(gui_, [&] {
        if (settings_.quiet) return;
        const std::string line = progressLine(percent, settings_.totalBytes, steps_.programmingMs());
        if (settings_.progress != LineRewrite::None) {
            out_ << "\r" << line;
            if (settings_.progress == LineRewrite::Escapes) out_ << "\x1b[K";
            else if (line.size() < progressWidth_) out_ << std::string(progressWidth_ - line.size(), ' ');
            out_ << std::flush;
            // Without escapes the next line is padded to this width: 66 characters after 70 get 4
            // blanks, or the end of the old line would stay visible.
            progressWidth_ = line.size();
            progressOpen_ = true;
            if (percent >= 100) endProgressLine();
        } else if (!lastPrintedTens_ || percent / 10 != *lastPrintedTens_) {
            out_ << line << std::endl;
            lastPrintedTens_ = percent / 10;
        }
    });
}

void TerminalBridge::endProgressLine() {
    if (!progressOpen_) return;
    out_ << std::endl;
    progressOpen_ = false;
    progressWidth_ = 0;
}

bool TerminalBridge::askYesNo(const std::string& text, const std::string& caption) {
    bool answer = false;
    runOnGuiThread(gui_, [&] {
        flushLog();
        endProgressLine();
        // Quiet, a question is shown only to a person who has to answer it.
        const bool typed = settings_.answer == AutoAnswer::Ask && !settings_.echoAnswers;
        // A stream without a buffer discards what is written, so the code below need not ask each
        // time whether to print.
        std::ostream nowhere(nullptr);
        std::ostream& out = settings_.quiet && !typed ? nowhere : out_;
        out << caption << ": " << shownQuestion(text) << " [y/n] " << std::flush;
        // Checked before the automatic answer, so after an abort even AutoAnswer::Yes gives no.
        if (abandon_) {
            printNotice();
            out << "no (aborted)" << std::endl;
            return;
        }
        if (settings_.answer != AutoAnswer::Ask) {
            // IspOnly says no to every question but this one, which is recognised by its exact
            // text.
            answer = settings_.answer == AutoAnswer::Yes ||
                     (settings_.answer == AutoAnswer::IspOnly && text == text::kProgrammingIspQuestion);
            out << (answer ? "yes" : "no") << std::endl;
            return;
        }
        for (;;) {
            const auto line = readLine_(abandon_);
            if (!line && abandon_) {
                out << std::endl;
                printNotice();
                out << "aborted: taken as no" << std::endl;
                return;
            }
            // End of input has to end the loop: asking again would get no answer either.
            if (!line) {
                out << "\nno answer: taken as no" << std::endl;
                return;
            }
            if (settings_.echoAnswers) out << *line << std::endl;
            if (*line == "y" || *line == "Y" || *line == "yes" || *line == "YES" || *line == "Yes") {
                answer = true;
                return;
            }
            if (*line == "n" || *line == "N" || *line == "no" || *line == "NO" || *line == "No") return;
            out << "please answer y or n: " << std::flush;
        }
    });
    return answer;
}

// Programming logs a line for every frame and every reply. Written through
// one by one, each costs the file system an update; so they go out together,
// at least once a second, with every step shown, before every question, with
// the ISP stage's news and at the end of the run.
constexpr std::uint32_t kLogFlushPeriodMs = 1000;

void TerminalBridge::addLog(const std::string& line) {
    if (!log_) return;
    runOnGuiThread(gui_, [&] {
        *log_ << line << '\n';
        // The age is looked at only as a line arrives; finishLog puts out the lines left at the
        // end of a run.
        if (ticksSince(logFlushedAt_, clock_.tickNow()) >= kLogFlushPeriodMs) flushLog();
    });
}

void TerminalBridge::finishLog() {
    runOnGuiThread(gui_, [&] { flushLog(); });
}

void TerminalBridge::flushLog() {
    logFlushedAt_ = clock_.tickNow();
    if (log_) log_->flush();
}

void TerminalBridge::setIspPanel(const std::string& caption, PanelColour colour) {
    runOnGuiThread(gui_, [&] {
        flushLog();
        {
            std::lock_guard<std::mutex> g(factsLock_);
            // Kept on a quiet run too, since ispPanel() is read whether or not the caption was
            // printed.
            ispPanel_ = caption;
        }
        if (settings_.quiet) return;
        endProgressLine();
        out_ << "[ISP] " << caption << " (" << colourName(colour) << ")" << std::endl;
    });
}

bool TerminalBridge::everShown(std::uint8_t code) const {
    std::lock_guard<std::mutex> g(factsLock_);
    return (shownSet_[code / 64] >> (code % 64)) & 1u;
}

std::string TerminalBridge::ispPanel() const {
    std::lock_guard<std::mutex> g(factsLock_);
    return ispPanel_;
}

void TerminalBridge::abandonQuestions(const std::string& notice) {
    {
        std::lock_guard<std::mutex> g(noticeLock_);
        notice_ = notice;
        noticeShown_ = false;
    }
    // Raised after the notice is stored, so the question it breaks off finds the text to print,
    // and before the wait below, because an open question holds the GUI thread until it sees this
    // flag or gets an answer.
    abandon_ = true;
    runOnGuiThread(gui_, [&] { printNotice(); });
}

void TerminalBridge::printNotice() {
    std::lock_guard<std::mutex> g(noticeLock_);
    // Both the question broken off and abandonQuestions come here; whichever is first prints, and
    // the other finds the notice shown.
    if (notice_.empty() || noticeShown_) return;
    noticeShown_ = true;
    endProgressLine();
    out_ << notice_ << std::endl;
}

void TerminalBridge::say(const std::string& line) {
    runOnGuiThread(gui_, [&] {
        endProgressLine();
        out_ << line << std::endl;
    });
}

}  // namespace vurn
