#pragma once
// One programming run on one port, with everything it needs of its own: a GUI
// token, the serial port, the terminal bridge, the ISP stage and the engine.
// Runs on several ports share nothing but the read-only package.
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

#include "UDataMod.h"
#include "async64.h"
#include "gui_token.h"
#include "isp_tool_stage.h"
#include "module_record.h"
#include "package.h"
#include "resources.h"
#include "run_outcome.h"
#include "terminal_bridge.h"

namespace vurn {

enum class Interrupt { Aborted, Refused, TooEarly };

// The bytes of all data line frames, for the progress line's speed.
std::size_t frameBytes(const TLineList& lines);

class PortRun {
public:
    // Wraps the run's terminal bridge, for a caller that wants to see what
    // the run shows (the production line's board); null for none.
    using BridgeWrapper = std::function<std::unique_ptr<WizardBridge>(TerminalBridge&)>;

    PortRun(const TFirmWare& firmware, const TLineList& lines, ResourceData tool, TerminalBridge::Settings settings,
            std::ostream& out, std::ostream* log, const BridgeWrapper& wrap = nullptr,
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
    // `aborted` says an interrupt was carried out.
    RunFacts finish(bool aborted);
    // The run from start to finish: `interruptArrived` waits a moment and
    // says whether Ctrl-C (or its kin) came; an interrupt that comes too
    // early is kept until the run can take it. `handled` hears what became
    // of each interrupt carried out or refused.
    RunFacts supervise(const std::function<bool(std::uint32_t ms)>& interruptArrived,
                       const std::function<void(Interrupt)>& handled = nullptr);
    // After finish: the nine digits of the module's version reply, or "".
    const std::string& moduleVersionDigits() const { return moduleDigits_; }
    // After finish: data lines the module acknowledged.
    std::size_t linesWritten() const { return linesWritten_; }
    // After finish: what the results file and --progress json keep of the
    // module, ended now after `seconds`.
    ModuleRecord record(const RunOutcome& outcome, double seconds) const;

private:
    GuiToken gui_;
    TComm64 comm_;
    TerminalBridge bridge_;
    std::unique_ptr<WizardBridge> wrapper_;
    WizardBridge& shown_;
    IspToolStage isp_;
    const TLineList& lines_;
    const TFirmInfo package_;
    const std::string portName_;
    std::unique_ptr<TDataMod> mod_;
    bool started_ = false;
    std::string moduleDigits_;
    std::size_t linesWritten_ = 0;
};

}  // namespace vurn
