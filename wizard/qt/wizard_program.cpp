/*
 * Builds the windows and the session around each other and takes them down again. Form1 comes
 * first because the session needs both the window and its start messages; attach comes last, once
 * everything it links exists.
 */
#include "wizard_program.h"

#include <QCoreApplication>

#include "engine_control.h"

namespace vurn {

WizardProgram::WizardProgram(const std::vector<std::string>& args, Dialogs& dialogs,
                             SerialPortList& ports, QObject* guiContext, Clock& clock)
    : gui_(guiContext) {
    Form1 = std::make_unique<TForm1>(dialogs, ports);
    Form2 = std::make_unique<TForm2>();
    session_ = std::make_unique<WizardSession>(gui_, *Form1, clock, args, Form1->startMessages());
    Form1->takeStart(session_->start());
    FAbout = std::make_unique<TFAbout>([] { return FirmWare ? FirmWare->GetInfo() : TFirmInfo{}; });
    Form1->attach(&session_->port(), &session_->control(), Form2.get(), FAbout.get());
}

WizardProgram::~WizardProgram() {
    Form1->hide();
    Form2->hide();
    FAbout->hide();
    // Events are still handled while the session stops, up to 20 ms a turn, so that actions queued
    // to the GUI thread can run.
    session_->shutDown([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    session_.reset();
}

void WizardProgram::start() {
    Form1->placeCentred();
    Form1->show();
    Form1->FormShow();
}

}  // namespace vurn
