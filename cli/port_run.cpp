#include "port_run.h"

#include <algorithm>

#include "console.h"

namespace vurn {
namespace {

// Ctrl-C (or a hang-up, Ctrl-\, a kill) while the module is being
// programmed: the wizard's abort, its warning printed first. Before step 8 the
// run has not reached the module yet and the request is kept for it; after 30
// the run finishes by itself, the ISP tool included, so that its copy is
// removed and the port freed.
Interrupt handleInterrupt(TDataMod& mod, TerminalBridge& bridge, WizardBridge& shown, GuiThread& gui) {
    // The shown step can lag behind the engine: from 30 on the worker shows
    // nothing until the ISP stage lights 36, so the engine's own step decides
    // too, or an abort would be aimed at a run already inside the ISP stage.
    const auto engineStep = [&mod] { return static_cast<std::uint8_t>(mod.getStep() & 0x7F); };
    const auto pastProgramming = [&](std::uint8_t step) { return step > 30 || engineStep() > 30; };
    const std::uint8_t step = bridge.lastShownStep();
    if (step < 8) return Interrupt::TooEarly;
    const auto refuse = [&] {
        bridge.say(step >= 35 || engineStep() >= 35
                       ? "The ISP stage is running and cannot be interrupted; it ends by itself."
                       : "The module is back in its application; the run is finishing and cannot be "
                         "interrupted now.");
        return Interrupt::Refused;
    };
    if (pastProgramming(step)) return refuse();
    bridge.abandonQuestions("Termintation of programming will make the device unusable !");
    bool aborted = false;
    runOnGuiThread(gui, [&] {
        const std::uint8_t now = bridge.lastShownStep();
        if (now < 8 || pastProgramming(now)) return;
        mod.breakProc();
        shown.showStep(1);
        aborted = true;
    });
    return aborted ? Interrupt::Aborted : refuse();
}

}  // namespace

std::size_t frameBytes(const TLineList& lines) {
    std::size_t total = 0;
    for (const auto& line : lines) total += 5 + line.Line.size();
    return total;
}

PortRun::PortRun(const TFirmWare& firmware, const TLineList& lines, ResourceData tool,
                 TerminalBridge::Settings settings, std::ostream& out, std::ostream* log, const BridgeWrapper& wrap,
                 IspToolStageOptions ispOptions)
    : comm_(gui_),
      bridge_(gui_, systemClock(), settings, out, log, readConsoleLine),
      wrapper_(wrap ? wrap(bridge_) : nullptr),
      shown_(wrapper_ ? *wrapper_ : static_cast<WizardBridge&>(bridge_)),
      isp_(comm_, shown_, systemClock(), tool, std::move(ispOptions)) {
    comm_.setDeviceName(settings.portName);
    mod_ = std::make_unique<TDataMod>(comm_, shown_, systemClock(), firmware, lines, isp_);
}

PortRun::~PortRun() {
    // The engine joins its worker, which may be waiting for the GUI queue:
    // that queue is still served here, since gui_ outlives mod_.
    mod_.reset();
}

bool PortRun::start() {
    runOnGuiThread(gui_, [&] {
        shown_.showStep(7);
        started_ = mod_->startProc();
        if (!started_) shown_.showStep(2);
    });
    return started_;
}

bool PortRun::active() const { return started_ && mod_->workerActive(); }

Interrupt PortRun::interrupt() { return handleInterrupt(*mod_, bridge_, shown_, gui_); }

RunFacts PortRun::finish(bool aborted) {
    if (started_) mod_->waitForWorker();
    RunFacts facts;
    facts.aborted = aborted;
    facts.report = mod_->runReport();
    facts.engineStep = mod_->getStep();
    facts.flashProgrammed = bridge_.everShown(30);
    facts.eventsNotRemoved = mod_->eventsNotRemoved;
    facts.isp = isp_.lastResult();
    facts.ispPanel = bridge_.ispPanel();
    moduleDigits_ = mod_->moduleVersionDigits;
    linesWritten_ = facts.flashProgrammed ? mod_->lines().size() : static_cast<std::size_t>(std::max(0, mod_->lineIndex));
    runOnGuiThread(gui_, [&] { comm_.Close(); });
    return facts;
}

}  // namespace vurn
