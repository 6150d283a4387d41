/*
 * Runs step codes through the step model to learn what would be shown, and times programming from
 * its first step; one lock covers both.
 */
#include "shown_steps.h"

#include "step_codes.h"

namespace vurn {

std::string shownQuestion(std::string text) {
    for (char& ch : text)
        if (ch == '\r') ch = '\n';
    return text;
}

ShownSteps::ShownSteps(Clock& clock) : clock_(clock) { steps_.resetTexts({}); }

ShownSteps::Shown ShownSteps::show(std::uint8_t code) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::uint8_t before = steps_.shownStep();
    steps_.showStep(code);
    Shown shown{steps_.shownStep(), steps_.shownCaption(), false};
    if (shown.text.empty()) shown.text = std::string(stepNote(shown.code));
    // Interrupted and failed steps never count as repeated, so a caller that skips repeats still
    // tells each one.
    shown.repeated = shown.code == before && shown.code != step::kInterrupted && shown.code != step::kFailed;
    // Either step may start the clock; value_or keeps the first start, so later line steps do not
    // move it.
    if (shown.code == step::kProgrammingStart || shown.code == step::kProgramLine)
        programmingStart_ = programmingStart_.value_or(clock_.tickNow());
    return shown;
}

std::uint32_t ShownSteps::programmingMs() {
    std::lock_guard<std::mutex> guard(lock_);
    return programmingStart_ ? ticksSince(*programmingStart_, clock_.tickNow()) : 0;
}

}  // namespace vurn
