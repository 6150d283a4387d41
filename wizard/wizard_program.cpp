#include "wizard_program.h"

#include <QCoreApplication>

#include "UDataMod.h"
#include "async64.h"
#include "isp_tool_stage.h"
#include "resources.h"
#include "engine_control.h"

namespace vurn {

WizardProgram::WizardProgram(const std::vector<std::string>& args, Dialogs& dialogs,
                             SerialPortList& ports, QObject* guiContext, Clock& clock)
    : gui_(guiContext) {
    Form1 = std::make_unique<TForm1>(args, dialogs, ports);
    Form2 = std::make_unique<TForm2>();
    comm_ = std::make_unique<TComm64>(gui_);
    bridge_ = std::make_unique<QtWizardBridge>(gui_, *Form1, *Form2, dialogs);
    const ResourceData tool = findResource("RC_VURNH").value_or(ResourceData{nullptr, 0});
    isp_ = std::make_unique<IspToolStage>(*comm_, *bridge_, clock, tool);
    dataMod_ = std::make_unique<TDataMod>(*comm_, *bridge_, clock, *FirmWare, loadedLines(), *isp_);
    control_ = std::make_unique<EngineControl>(*dataMod_);
    FAbout = std::make_unique<TFAbout>([] { return FirmWare ? FirmWare->GetInfo() : TFirmInfo{}; });
    Form1->attach(comm_.get(), control_.get(), Form2.get(), FAbout.get());
}

WizardProgram::~WizardProgram() {
    // A worker still running may be waiting for a hand-over: end the run and
    // keep serving the GUI thread until its loop has left, or destroying the
    // engine (which joins it) would wait forever.
    Form1->hide();
    Form2->hide();
    FAbout->hide();
    // Past programming the abort is refused; the loop must end all the same.
    if (!dataMod_->breakProc()) dataMod_->endProc();
    while (dataMod_->workerActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    dataMod_.reset();
    comm_->Close();
}

void WizardProgram::start() {
    Form1->show();
    Form1->FormShow();
}

}  // namespace vurn
