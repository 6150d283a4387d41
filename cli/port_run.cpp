#include "port_run.h"

#include <algorithm>

#include "console.h"
#include "step_codes.h"
#include "step_texts.h"

namespace vurn {
namespace {

// Ctrl-C (or a hang-up, Ctrl-\, a kill) while the module is being
// programmed: the wizard's abort, without its warning, which belongs to the
// question nobody is asked here (the outcome says what the abort left
// behind). An open question is taken as no. Before step 8 the
// run has not reached the module yet and the request is kept for it; after 30
// the run finishes by itself, the ISP tool included, so that its copy is
// removed and the port freed. The engine has the last word: the shown step
// can lag behind it, and it refuses an abort past programming.
Interrupt handleInterrupt(TDataMod& mod, TerminalBridge& bridge, WizardBridge& shown, GuiThread& gui) {
    const std::uint8_t step = bridge.lastShownStep();
    if (step < step::kFirstProgramming) return Interrupt::TooEarly;
    const auto refuse = [&bridge] {
        bridge.say(std::string(bridge.lastShownStep() >= step::kIspShown ? text::kIspCannotInterrupt
                                                                          : text::kRunFinishing));
        return Interrupt::Refused;
    };
    if (!step::isProgrammingStep(step)) return refuse();
    bridge.abandonQuestions();
    bool aborted = false;
    runOnGuiThread(gui, [&] {
        if (!step::isProgrammingStep(bridge.lastShownStep()) || !mod.breakProc()) return;
        shown.showStep(step::kInterrupted);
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
      isp_(comm_, shown_, systemClock(), tool, std::move(ispOptions)),
      lines_(lines),
      package_(firmware.GetInfo()),
      portName_(settings.portName) {
    comm_.setDeviceName(settings.portName);
    mod_ = std::make_unique<TDataMod>(comm_, shown_, systemClock(), firmware, lines, isp_);
    mod_->setVersionRequired(settings.answer == AutoAnswer::IspOnly);
}

PortRun::~PortRun() {
    // The engine joins its worker, which may be waiting for the GUI token:
    // nobody holds it here, and gui_ outlives mod_.
    mod_.reset();
}

bool PortRun::start() {
    runOnGuiThread(gui_, [&] {
        shown_.showStep(step::kStarting);
        started_ = mod_->startProc();
        if (!started_) shown_.showStep(step::kFailed);
    });
    return started_;
}

bool PortRun::active() const { return started_ && mod_->workerActive(); }

void PortRun::onWorkerFinished(std::function<void()> callback) { mod_->setOnWorkerFinished(std::move(callback)); }

Interrupt PortRun::interrupt() { return handleInterrupt(*mod_, bridge_, shown_, gui_); }

RunFacts PortRun::finish(bool aborted) {
    if (started_) mod_->waitForWorker();
    bridge_.finishLog();
    RunFacts facts;
    facts.aborted = aborted;
    facts.report = mod_->runReport();
    facts.flashProgrammed = bridge_.everShown(step::kResetToApplication);
    facts.isp = isp_.lastResult();
    facts.ispPanel = bridge_.ispPanel();
    moduleDigits_ = facts.report.moduleVersionDigits;
    linesWritten_ = facts.flashProgrammed ? lines_.size()
                                          : static_cast<std::size_t>(std::max(0, facts.report.linesAcknowledged));
    runOnGuiThread(gui_, [&] { comm_.Close(); });
    return facts;
}

ModuleRecord PortRun::record(const RunOutcome& outcome, double seconds) const {
    ModuleRecord record;
    record.time = utcNow();
    record.port = portName_;
    record.exitCode = outcome.exitCode;
    if (outcome.exitCode != kExitProgrammed) record.reason = outcome.message;
    record.seconds = seconds;
    describeModuleVersion(moduleDigits_, record.moduleVersion, record.moduleBuilt);
    record.packageVersion = package_.Version;
    record.packageBuilt = packageBuiltDay(package_);
    record.signer = package_.Signer;
    record.linesWritten = linesWritten_;
    return record;
}

RunFacts PortRun::supervise(const std::function<bool(std::uint32_t ms)>& interruptArrived,
                            const std::function<void(Interrupt)>& handled) {
    // The run's end ends the wait (onWorkerFinished), so the long look is
    // only a fallback; an interrupt that came too early is offered again soon.
    constexpr std::uint32_t kLookMs = 1000, kRetryMs = 100;
    bool aborted = false;
    if (start()) {
        bool pending = false;
        while (active()) {
            if (interruptArrived(pending ? kRetryMs : kLookMs)) pending = true;
            if (!pending) continue;
            const Interrupt result = interrupt();
            if (result == Interrupt::Aborted) aborted = true;
            if (result != Interrupt::TooEarly && handled) handled(result);
            pending = result == Interrupt::TooEarly;
        }
    }
    return finish(aborted);
}

}  // namespace vurn
