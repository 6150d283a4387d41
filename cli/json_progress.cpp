#include "json_progress.h"

#include <cmath>
#include <optional>

#include "progress_line.h"

namespace vurn {
namespace {

using Json = nlohmann::ordered_json;

Json textValue(const std::string& value) { return Json(utf8ForJson(value)); }

Json wholeOrNull(std::optional<double> value) { return value ? Json(std::llround(*value)) : Json(nullptr); }

}  // namespace

void JsonProgress::writeLine(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    out_ << line << std::flush;
}

void JsonProgress::write(const char* event, const std::string& port, const Json& fields) {
    Json object{{"event", event}, {"port", textValue(port)}};
    object.update(fields);
    writeLine(jsonLine(object) + "\n");
}

void JsonProgress::result(const ModuleRecord& record) {
    // The record's own object, with the event put in front of its fields.
    Json object{{"event", "result"}};
    object.update(recordObject(record));
    writeLine(jsonLine(object) + "\n");
}

JsonBridge::JsonBridge(WizardBridge& inner, JsonProgress& json, Clock& clock, Settings settings,
                       std::unique_ptr<WizardBridge> keep)
    : ForwardingBridge(inner), keep_(std::move(keep)), json_(json), settings_(std::move(settings)), steps_(clock) {}

void JsonBridge::showStep(std::uint8_t code) {
    ForwardingBridge::showStep(code);
    const ShownSteps::Shown shown = steps_.show(code);
    if (shown.repeated) return;
    json_.write("step", settings_.port, {{"step", shown.code}, {"text", textValue(shown.text)}});
}

void JsonBridge::showProgress(std::int32_t percent) {
    ForwardingBridge::showProgress(percent);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    const auto rate = progressRate(percent, settings_.totalBytes, steps_.programmingMs());
    json_.write("progress", settings_.port,
                {{"percent", percent},
                 {"bytes_per_second", wholeOrNull(rate ? std::optional<double>(rate->bytesPerSecond) : std::nullopt)},
                 {"seconds_left", wholeOrNull(rate ? std::optional<double>(rate->secondsLeft) : std::nullopt)}});
}

bool JsonBridge::askYesNo(const std::string& text, const std::string& caption) {
    json_.write("question", settings_.port, {{"caption", textValue(caption)}, {"text", textValue(shownQuestion(text))}});
    const bool yes = ForwardingBridge::askYesNo(text, caption);
    json_.write("answer", settings_.port, {{"answer", yes ? "yes" : "no"}, {"by", textValue(settings_.answeredBy)}});
    return yes;
}

void JsonBridge::setIspPanel(const std::string& caption, PanelColour colour) {
    ForwardingBridge::setIspPanel(caption, colour);
    json_.write("isp", settings_.port, {{"text", textValue(caption)}, {"colour", colourName(colour)}});
}

}  // namespace vurn
