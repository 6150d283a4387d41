#include "wizard_session.h"

#include "UDataMod.h"
#include "async64.h"
#include "engine_control.h"
#include "isp_tool_stage.h"
#include "resources.h"
#include "window_bridge.h"

namespace vurn {

WizardSession::WizardSession(GuiThread& gui, WizardWindow& window, Clock& clock,
                             const std::vector<std::string>& args, const StartMessages& messages)
    : package_(args, messages) {
    port_ = std::make_unique<TComm64>(gui);
    bridge_ = std::make_unique<WindowBridge>(gui, window);
    const ResourceData tool = findResource("RC_VURNH").value_or(ResourceData{nullptr, 0});
    isp_ = std::make_unique<IspToolStage>(*port_, *bridge_, clock, tool);
    engine_ = std::make_unique<TDataMod>(*port_, *bridge_, clock, package_.firmware(), loadedLines(), *isp_);
    control_ = std::make_unique<EngineControl>(*engine_);
}

WizardSession::~WizardSession() {
    control_.reset();
    engine_.reset();
    if (port_) port_->Close();
}

CommPort& WizardSession::port() { return *port_; }

RunControl& WizardSession::control() { return *control_; }

void WizardSession::shutDown(const std::function<void()>& serveOnce) {
    if (!engine_) return;
    // Any other way out than a closed window (the system ending the user's
    // session) ends the run here; an ISP stage already running cannot be.
    if (!engine_->closeRun()) engine_->endProc();
    while (engine_->workerActive()) serveOnce();
    control_.reset();
    engine_.reset();
    port_->Close();
}

}  // namespace vurn
