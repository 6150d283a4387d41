#include "wizard_program.h"

#include <QCoreApplication>

#include "UDataMod.h"
#include "async64.h"
#include "isp_tool_stage.h"
#include "resources.h"
#include "run_control.h"

namespace vurn {

class WizardProgram::EngineControl : public RunControl {
public:
    explicit EngineControl(TDataMod& dataMod) : dataMod_(dataMod) {}
    bool startProc() override { return dataMod_.startProc(); }
    bool breakProc() override { return dataMod_.breakProc(); }
    void endProc() override { dataMod_.endProc(); }
    void setStep(std::uint8_t step) override { dataMod_.setStep(step); }
    // A refusal for a run still ending leaves no failure of its own: the one
    // on record then belongs to that run, not to this start.
    std::string lastFailureReason() const override {
        const RunReport report = dataMod_.runReport();
        if (report.failure != RunFailure::PortNotOpened) return runStillEndingReason();
        return failureReason(report);
    }
    bool startIspStage() override { return dataMod_.startIspStage(); }
    bool runActive() const override { return dataMod_.runReport().active; }

private:
    TDataMod& dataMod_;
};

namespace {

// A package that failed to load leaves no line list; the objects are created
// all the same and the program ends before a run can start.
const TLineList& loadedLines() {
    static const TLineList none;
    return LineList ? *LineList : none;
}

}  // namespace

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
