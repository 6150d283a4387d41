#include "port_run.h"

#include <algorithm>

#include "console.h"
#include "escaped_bytes.h"
#include "package_origin.h"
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
Interrupt handleInterrupt(ModuleRun& run, TerminalBridge& bridge, WizardBridge& shown, GuiThread& gui) {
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
        if (!step::isProgrammingStep(bridge.lastShownStep()) || !run.abort()) return;
        shown.showStep(step::kInterrupted);
        aborted = true;
    });
    return aborted ? Interrupt::Aborted : refuse();
}

}  // namespace

std::string packageBanner(const TFirmInfo& package, std::size_t lines, const std::string& where, AutoAnswer answer,
                          bool station) {
    return "FlashVurn480: package " + escapedBytes(package.Version) +
           (package.Source == 1 ? " (built-in)" : " " + packageOrigin(package)) + ", " + std::to_string(lines) +
           " lines, " + where + (answer == AutoAnswer::IspOnly ? "; the ISP stage alone" : "") +
           (station ? "; station: Ctrl-C ends it" : "");
}

PortRun::PortRun(const TFirmWare& firmware, const TLineList& lines, TerminalBridge::Settings settings,
                 std::ostream& out, std::ostream* log, RecordSetup record, const BridgeWrapper& wrap,
                 IspToolStageOptions ispOptions)
    : bridge_(gui_, systemClock(), settings, out, log, readConsoleLine),
      wrapper_(wrap ? wrap(bridge_) : nullptr),
      shown_(wrapper_ ? *wrapper_ : static_cast<WizardBridge&>(bridge_)),
      run_(gui_, shown_, systemClock(), firmware, lines, std::move(record), std::move(ispOptions)) {
    run_.port().setDeviceName(settings.portName);
    run_.engine().setVersionRequired(settings.answer == AutoAnswer::IspOnly);
}

PortRun::~PortRun() = default;

bool PortRun::start() {
    runOnGuiThread(gui_, [&] {
        // Through the run's own bridge, so that whoever the run tells hears it.
        run_.bridge().showStep(step::kStarting);
        started_ = run_.startRun();
        if (!started_) run_.bridge().showStep(step::kFailed);
    });
    return started_;
}

bool PortRun::active() const { return started_ && run_.engine().workerActive(); }

void PortRun::onWorkerFinished(std::function<void()> callback) { run_.engine().setOnWorkerFinished(std::move(callback)); }

Interrupt PortRun::interrupt() { return handleInterrupt(run_, bridge_, run_.bridge(), gui_); }

RunEnd PortRun::finish() {
    if (started_) run_.engine().waitForWorker();
    bridge_.finishLog();
    RunEnd end = run_.conclude();
    runOnGuiThread(gui_, [&] { run_.port().Close(); });
    return end;
}

RunEnd PortRun::supervise(const std::function<bool(std::uint32_t ms)>& interruptArrived,
                          const std::function<void(Interrupt)>& handled, JsonProgress* json) {
    // The run's end ends the wait (onWorkerFinished), so the long look is
    // only a fallback; an interrupt that came too early is offered again soon.
    constexpr std::uint32_t kLookMs = 1000, kRetryMs = 100;
    if (start()) {
        bool pending = false;
        while (active()) {
            if (interruptArrived(pending ? kRetryMs : kLookMs)) pending = true;
            if (!pending) continue;
            const Interrupt result = interrupt();
            if (result != Interrupt::TooEarly && handled) handled(result);
            pending = result == Interrupt::TooEarly;
        }
    }
    RunEnd end = finish();
    if (json) json->result(end.record);
    return end;
}

}  // namespace vurn
