#pragma once
// --progress json: a run told to a program (a line controller, another front
// end) as one JSON object a line on standard output. Every object names its
// event and its port; the last of a module's run is its record, the very
// one the results file gets. Schema: docs/cli.md.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "clock.h"
#include "forwarding_bridge.h"
#include "module_record.h"
#include "shown_steps.h"
#include "wizard_bridge.h"

namespace vurn {

// Writes each object whole and flushed, under a lock: the lines of several
// ports never interleave.
class JsonProgress {
public:
    explicit JsonProgress(std::ostream& out) : out_(out) {}
    // {"event":EVENT,"port":PORT, then `fields`'s own}.
    void write(const char* event, const std::string& port, const nlohmann::ordered_json& fields);
    // {"event":"result", then the record's own fields}.
    void result(const ModuleRecord& record);

private:
    void writeLine(const std::string& line);

    std::mutex lock_;
    std::ostream& out_;
};

// A run's bridge that tells the JSON lines of what passes through it and
// hands every call on to `inner` unchanged.
class JsonBridge : public ForwardingBridge {
public:
    struct Settings {
        std::string port;
        std::size_t totalBytes = 0;  // of all data line frames, for the rate
        std::string answeredBy;      // "--yes", "--no", "--isp-only", or "user"
    };
    // `keep` owns `inner` when nothing else does.
    JsonBridge(WizardBridge& inner, JsonProgress& json, Clock& clock, Settings settings,
               std::unique_ptr<WizardBridge> keep = nullptr);

    void showStep(std::uint8_t code) override;
    void showProgress(std::int32_t percent) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    void setIspPanel(const std::string& caption, PanelColour colour) override;

private:
    std::unique_ptr<WizardBridge> keep_;
    JsonProgress& json_;
    Settings settings_;
    ShownSteps steps_;
    std::int32_t lastPercent_ = -1;  // the worker's thread only
};

}  // namespace vurn
