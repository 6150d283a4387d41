#include "wizard_session.h"

#include <chrono>

#include "engine_control.h"
#include "gui_thread.h"
#include "window_actions.h"
#include "module_run.h"
#include "site_records.h"
#include "window_bridge.h"

namespace vurn {
namespace {

constexpr std::chrono::seconds kDeliveryGraceAtClose{1};

}  // namespace

WizardSession::WizardSession(GuiThread& gui, WizardWindow& window, Clock& clock,
                             const std::vector<std::string>& args, const StartMessages& messages)
    : package_(args, messages) {
    records_ = std::make_unique<SiteRecords>();
    bridge_ = std::make_unique<WindowBridge>(gui, window);
    // Posted, never waited for: the deliverer must not wait for a GUI thread
    // that may itself be waiting for the deliverer to stop.
    records_->startDelivery([&gui, &window](const std::string& notice) {
        gui.post([&window, line = "! " + notice] { window.addLog(line); });
    });
    const StartPackage& start = package_.start();
    RecordSetup setup{"wizard", records_->station(), records_->operatorName(), "", start.missingPackage, "user",
                      records_->liveEvents()};
    run_ = std::make_unique<ModuleRun>(gui, *bridge_, clock, package_.firmware(), loadedLines(), std::move(setup));
    run_->engine().setOnWorkerFinished([this] { keepRecord(); });
    control_ = std::make_unique<EngineControl>(*run_, RunStarts{[this] { ++recordsDue_; },
                                                                [this](bool endedAtOnce) {
                                                                    if (endedAtOnce) keepRecord();
                                                                    else --recordsDue_;
                                                                }});
}

WizardSession::~WizardSession() {
    // The engine goes first, then the port closes (~ModuleRun).
    control_.reset();
    run_.reset();
}

CommPort& WizardSession::port() { return run_->port(); }

RunControl& WizardSession::control() { return *control_; }

void WizardSession::keepAndTell() {
    const RunEnd end = run_->conclude();
    // Told with each run, in the log beside its end: the window's log is
    // not there yet while the session is made.
    for (const std::string& problem : records_->problems()) bridge_->addLog("! " + problem);
    std::string error;
    if (records_->keep(end.record, error)) {
        bridge_->addLog("Record " + end.record.recordId + ": " + outcomeName(end.record.exitCode));
        return;
    }
    // The module's outcome stays as the run left it; only the record is lost.
    tellReason(*bridge_, "The record of this module was not written: " + error);
}

void WizardSession::keepRecord() {
    keepAndTell();
    --recordsDue_;
}

void WizardSession::shutDown(const std::function<void()>& serveOnce) {
    if (!run_) return;
    TDataMod& engine = run_->engine();
    // Any other way out than a closed window (the system ending the user's
    // session) ends the run here; an ISP stage already running cannot be.
    if (!engine.closeRun()) engine.endProc();
    // A worker that has left its loop may still be keeping its record,
    // which it tells through the window.
    while (engine.workerActive() || recordsDue_ > 0) serveOnce();
    // The last record was handed to delivery as its run ended; what has not
    // gone by now waits for the next start.
    records_->finishDelivery(kDeliveryGraceAtClose);
    control_.reset();
    run_.reset();
}

}  // namespace vurn
