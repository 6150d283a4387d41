#pragma once
// One programming run on one port as the command line shows it: a GUI token
// of its own, the terminal bridge and the module's run (port, ISP stage,
// engine). Runs on several ports share nothing but the read-only package.
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

#include "gui_token.h"
#include "isp_tool_stage.h"
#include "json_progress.h"
#include "module_run.h"
#include "package.h"
#include "terminal_bridge.h"

namespace vurn {

enum class Interrupt { Aborted, Refused, TooEarly };

// The line every run of the command line starts with: the package, its
// lines, where it goes (`where`: "port COM3", "2 ports") and the mode.
std::string packageBanner(const TFirmInfo& package, std::size_t lines, const std::string& where, AutoAnswer answer,
                          bool station);

class PortRun {
public:
    // Wraps the run's terminal bridge, for a caller that wants to see what
    // the run shows (the production line's board); null for none.
    using BridgeWrapper = std::function<std::unique_ptr<WizardBridge>(TerminalBridge&)>;

    PortRun(const TFirmWare& firmware, const TLineList& lines, TerminalBridge::Settings settings,
            std::ostream& out, std::ostream* log, RecordSetup record, const BridgeWrapper& wrap = nullptr,
            IspToolStageOptions ispOptions = {});
    ~PortRun();
    PortRun(const PortRun&) = delete;
    PortRun& operator=(const PortRun&) = delete;

    TerminalBridge& bridge() { return bridge_; }
    // Opens the port and starts the worker; false when the run ended at once
    // (the port would not open).
    bool start();
    bool active() const;
    // Called on the worker thread as the run's worker ends, so that whoever
    // supervises the run hears of its end at once. Before start.
    void onWorkerFinished(std::function<void()> callback);
    // Ctrl-C and its kin while the run goes on; see handleInterrupt.
    Interrupt interrupt();
    // Waits for the worker, closes the port and tells what the run came to.
    RunEnd finish();
    // The run from start to finish: `interruptArrived` waits a moment and
    // says whether Ctrl-C (or its kin) came; an interrupt that comes too
    // early is kept until the run can take it. `handled` hears what became
    // of each interrupt carried out or refused. With `json` the record ends
    // the run's JSON lines.
    RunEnd supervise(const std::function<bool(std::uint32_t ms)>& interruptArrived,
                     const std::function<void(Interrupt)>& handled = nullptr, JsonProgress* json = nullptr);

private:
    GuiToken gui_;
    TerminalBridge bridge_;
    std::unique_ptr<WizardBridge> wrapper_;
    WizardBridge& shown_;
    ModuleRun run_;
    bool started_ = false;
};

}  // namespace vurn
