/*
 * Mirrors a run's steps, progress, answers and ISP caption on one board line. Each override calls
 * the inner bridge first, so that bridge has the event before the board changes; steps_, fed by
 * showStep, also gives showProgress its elapsed time.
 */
#include "board_bridge.h"

#include "step_codes.h"
#include "step_texts.h"

namespace vurn {

BoardBridge::BoardBridge(TerminalBridge& inner, ProgressBoard& board, std::size_t line, Clock& clock)
    : ForwardingBridge(inner), board_(board), line_(line), steps_(clock) {}

void BoardBridge::showStep(std::uint8_t code) {
    ForwardingBridge::showStep(code);
    const ShownSteps::Shown shown = steps_.show(code);
    if (!shown.text.empty()) board_.show(line_, "[" + std::to_string(shown.code) + "] " + shown.text);
}

void BoardBridge::showProgress(std::int32_t percent) {
    ForwardingBridge::showProgress(percent);
    const std::uint32_t elapsed = steps_.programmingMs();
    board_.progress(line_, percent, "[" + std::to_string(step::kProgramLine) + "] " + boardProgressText(percent, elapsed));
}

bool BoardBridge::askYesNo(const std::string& text, const std::string& caption) {
    const bool yes = ForwardingBridge::askYesNo(text, caption);
    // A board entry is one line, so the question is cut at its first line break; without one, npos
    // keeps the whole text.
    std::string shown = text.substr(0, text.find_first_of("\r\n"));
    board_.show(line_, caption + ": " + shown + " " + (yes ? "yes" : "no"));
    return yes;
}

void BoardBridge::setIspPanel(const std::string& caption, PanelColour colour) {
    ForwardingBridge::setIspPanel(caption, colour);
    board_.show(line_, "[ISP] " + caption);
}

std::string boardProgressText(std::int32_t percent, std::uint32_t elapsedMs) {
    std::string text = "Flash programming " + std::to_string(percent) + "%";
    // At 0 percent the division below would have a zero divisor.
    if (percent > 0 && percent < 100 && elapsedMs > 0) {
        // 25% after 10000 ms: 10000 * 75 / 25 / 1000 = 30 s left.
        const std::uint64_t left = static_cast<std::uint64_t>(elapsedMs) * (100 - percent) / percent / 1000;
        text += ", " + std::to_string(left) + " s left";
    }
    return text;
}

}  // namespace vurn
