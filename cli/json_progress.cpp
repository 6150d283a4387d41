#include "json_progress.h"

#include <cmath>

#include "progress_line.h"

namespace vurn {
namespace {

std::string field(const char* name, const std::string& jsonValue) {
    return std::string(",\"") + name + "\":" + jsonValue;
}

std::string number(double value) { return std::to_string(std::llround(value)); }

}  // namespace

void JsonProgress::write(const char* event, const std::string& port, const std::string& fields) {
    const std::string line = std::string("{\"event\":\"") + event + "\"" + field("port", jsonString(port)) + fields +
                             "}\n";
    std::lock_guard<std::mutex> guard(lock_);
    out_ << line << std::flush;
}

void JsonProgress::result(const ModuleRecord& record) {
    // The record's own object, with the event put in front of its fields.
    const std::string line = "{\"event\":\"result\"," + recordJson(record).substr(1) + "\n";
    std::lock_guard<std::mutex> guard(lock_);
    out_ << line << std::flush;
}

JsonBridge::JsonBridge(WizardBridge& inner, JsonProgress& json, Clock& clock, Settings settings,
                       std::unique_ptr<WizardBridge> keep)
    : ForwardingBridge(inner), keep_(std::move(keep)), json_(json), settings_(std::move(settings)), steps_(clock) {}

void JsonBridge::showStep(std::uint8_t code) {
    ForwardingBridge::showStep(code);
    const ShownSteps::Shown shown = steps_.show(code);
    if (shown.repeated) return;
    json_.write("step", settings_.port,
                field("step", std::to_string(shown.code)) + field("text", jsonString(shown.text)));
}

void JsonBridge::showProgress(std::int32_t percent) {
    ForwardingBridge::showProgress(percent);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    const auto rate = progressRate(percent, settings_.totalBytes, steps_.programmingMs());
    json_.write("progress", settings_.port,
                field("percent", std::to_string(percent)) +
                    field("bytes_per_second", rate ? number(rate->bytesPerSecond) : "null") +
                    field("seconds_left", rate ? number(rate->secondsLeft) : "null"));
}

bool JsonBridge::askYesNo(const std::string& text, const std::string& caption) {
    json_.write("question", settings_.port, field("caption", jsonString(caption)) + field("text", jsonString(shownQuestion(text))));
    const bool yes = ForwardingBridge::askYesNo(text, caption);
    json_.write("answer", settings_.port,
                field("answer", yes ? "\"yes\"" : "\"no\"") + field("by", jsonString(settings_.answeredBy)));
    return yes;
}

void JsonBridge::setIspPanel(const std::string& caption, PanelColour colour) {
    ForwardingBridge::setIspPanel(caption, colour);
    json_.write("isp", settings_.port,
                field("text", jsonString(caption)) + field("colour", jsonString(colourName(colour))));
}

}  // namespace vurn
