/*
 * Keeps what each window call was given, under one mutex, so engine threads can call while a test
 * looks on. Most calls go both into a list of their own kind and into `events`, which alone shows
 * the order across kinds; progress is left out of it. The copy methods take the lock, but direct
 * access to the public fields does not, so use the copies while another thread may still be
 * calling.
 */
#include "recording_wizard.h"

#include <stdexcept>

namespace vurn::test {

void RecordingWizard::showStep(std::uint8_t code) {
    std::lock_guard<std::mutex> g(m_);
    steps.push_back(code);
    // Without a clock a 0 is stored, so ticks and steps keep matching indexes.
    stepTicks.push_back(clock_ ? clock_->tickNow() : 0);
    events.push_back("step " + std::to_string(code));
    shown_ = code;
}

std::uint8_t RecordingWizard::shownStep() {
    std::lock_guard<std::mutex> g(m_);
    return reportedShownStep ? reportedShownStep : shown_;
}

void RecordingWizard::showProgress(std::int32_t percent) {
    std::lock_guard<std::mutex> g(m_);
    progress.push_back(percent);
}

bool RecordingWizard::askYesNo(const std::string& text, const std::string& caption) {
    std::lock_guard<std::mutex> g(m_);
    // Recorded before the script is consulted, so even a question that throws can be found in the
    // lists.
    questions.push_back(caption + "|" + text);
    events.push_back("question " + caption + "|" + text);
    if (answers.empty()) throw std::logic_error("unexpected question: " + text);
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void RecordingWizard::addLog(const std::string& line) {
    std::lock_guard<std::mutex> g(m_);
    log.push_back(line);
    events.push_back("log " + line);
}

void RecordingWizard::setIspPanel(const std::string& caption, PanelColour colour) {
    std::lock_guard<std::mutex> g(m_);
    // Only the latest caption and colour stay here; earlier ones remain in `events`.
    ispPanel = caption;
    ispColour = colour;
    events.push_back(std::string("panel ") + colourName(colour) + " " + caption);
}

std::string RecordingWizard::portName() {
    std::lock_guard<std::mutex> g(m_);
    return port;
}

void RecordingWizard::showStatusText(const std::string& text) {
    std::lock_guard<std::mutex> g(m_);
    statusTexts.push_back(text);
    events.push_back("status " + text);
}

void RecordingWizard::note(const std::string& event) {
    std::lock_guard<std::mutex> g(m_);
    events.push_back(event);
}

std::vector<std::uint8_t> RecordingWizard::stepsCopy() {
    std::lock_guard<std::mutex> g(m_);
    return steps;
}

std::vector<std::string> RecordingWizard::logCopy() {
    std::lock_guard<std::mutex> g(m_);
    return log;
}

void RecordingWizard::clearLog() {
    std::lock_guard<std::mutex> g(m_);
    // Leaves the log entries in `events` untouched.
    log.clear();
}

}  // namespace vurn::test
