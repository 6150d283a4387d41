#pragma once
// A run told as events, one JSON object each: {"event": EVENT, "port": PORT,
// then the event's own fields} for each step, percent, question, answer and
// ISP panel, as the user of the wizard sees them. The command line's
// --progress json prints them; the line board gets them through the records
// service. Schema: docs/cli.md.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "forwarding_bridge.h"
#include "run_event_sink.h"
#include "shown_steps.h"

namespace vurn {

// {"event": EVENT, "port": PORT, then `fields`'s own}.
nlohmann::ordered_json runEvent(const char* event, const std::string& port, const nlohmann::ordered_json& fields);

// A run's bridge that tells the events of what passes through it and hands
// every call on to `inner` unchanged.
class RunEventsBridge : public ForwardingBridge {
public:
    struct Settings {
        std::function<std::string()> port;  // the port as the front end names it, at each event
        std::size_t totalBytes = 0;         // of all data line frames, for the rate
        std::string answeredBy;             // "--yes", "--no", "--isp-only", or "user"
    };
    // `keep` owns `inner` when nothing else does.
    RunEventsBridge(WizardBridge& inner, RunEventSink& sink, Clock& clock, Settings settings,
                    std::unique_ptr<WizardBridge> keep = nullptr);

    void showStep(std::uint8_t code) override;
    void showProgress(std::int32_t percent) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    void setIspPanel(const std::string& caption, PanelColour colour) override;

private:
    void tell(const char* event, const nlohmann::ordered_json& fields);

    std::unique_ptr<WizardBridge> keep_;
    RunEventSink& sink_;
    Settings settings_;
    ShownSteps steps_;
    std::int32_t lastPercent_ = -1;  // the worker's thread only
};

}  // namespace vurn
