/*
 * Sits between a run and its front end: each overridden call is passed to the inner bridge and
 * also told to the sink as a JSON event. The step tracker shared by these calls filters out
 * repeated steps and times the programming, so a progress event has a rate only after a
 * programming step has been shown.
 */
#include "run_events.h"

#include <cmath>
#include <optional>

#include "module_record.h"
#include "progress_line.h"

namespace vurn {
namespace {

using Json = nlohmann::ordered_json;

Json textValue(const std::string& value) { return Json(utf8ForJson(value)); }

// An empty optional becomes JSON null; a value is rounded, so 2.6 becomes 3.
Json wholeOrNull(std::optional<double> value) { return value ? Json(std::llround(*value)) : Json(nullptr); }

}  // namespace

Json runEvent(const char* event, const std::string& port, const Json& fields) {
    Json object{{"event", event}, {"port", textValue(port)}};
    object.update(fields);
    return object;
}

// Moving `keep` leaves the object where it is, so `inner` may refer to the very bridge that `keep`
// owns.
RunEventsBridge::RunEventsBridge(WizardBridge& inner, RunEventSink& sink, Clock& clock, Settings settings,
                                 std::unique_ptr<WizardBridge> keep)
    : ForwardingBridge(inner), keep_(std::move(keep)), sink_(sink), settings_(std::move(settings)), steps_(clock) {}

void RunEventsBridge::tell(const char* event, const Json& fields) {
    sink_.event(runEvent(event, settings_.port ? settings_.port() : std::string(), fields));
}

void RunEventsBridge::showStep(std::uint8_t code) {
    ForwardingBridge::showStep(code);
    const ShownSteps::Shown shown = steps_.show(code);
    if (shown.repeated) return;
    tell("step", {{"step", shown.code}, {"text", textValue(shown.text)}});
}

void RunEventsBridge::showProgress(std::int32_t percent) {
    ForwardingBridge::showProgress(percent);
    // lastPercent_ starts at -1, so a first 0 is still told.
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    const auto rate = progressRate(percent, settings_.totalBytes, steps_.programmingMs());
    tell("progress", {{"percent", percent},
                      {"bytes_per_second", wholeOrNull(rate ? std::optional<double>(rate->bytesPerSecond) : std::nullopt)},
                      {"seconds_left", wholeOrNull(rate ? std::optional<double>(rate->secondsLeft) : std::nullopt)}});
}

bool RunEventsBridge::askYesNo(const std::string& text, const std::string& caption) {
    // Told before the question is handed on, so the event goes out ahead of the answer. The inner
    // bridge still gets `text` with its carriage returns.
    tell("question", {{"caption", textValue(caption)}, {"text", textValue(shownQuestion(text))}});
    const bool yes = ForwardingBridge::askYesNo(text, caption);
    tell("answer", {{"answer", yes ? "yes" : "no"}, {"by", textValue(settings_.answeredBy)}});
    return yes;
}

void RunEventsBridge::setIspPanel(const std::string& caption, PanelColour colour) {
    ForwardingBridge::setIspPanel(caption, colour);
    tell("isp", {{"text", textValue(caption)}, {"colour", colourName(colour)}});
}

}  // namespace vurn
