#pragma once
// The Qt program's top-level objects, created in start-up order and wired
// together: the wizard window, the log window, the wizard session (package,
// port, engine, ISP stage) and the About box.
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "URoot.h"
#include "UAbout.h"
#include "UMemo.h"
#include "dialogs.h"
#include "qt_gui_thread.h"
#include "serial_ports.h"
#include "wizard_session.h"

namespace vurn {

class Clock;

class WizardProgram {
public:
    // `guiContext` lives on the GUI thread (the application object).
    WizardProgram(const std::vector<std::string>& args, Dialogs& dialogs, SerialPortList& ports,
                  QObject* guiContext, Clock& clock);
    ~WizardProgram();

    // True when the package did not load: the program ends without a run.
    bool quitRequested() const { return Form1->quitRequested(); }
    // Shows the window and runs its start (message, then step 4).
    void start();

    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TFAbout> FAbout;

private:
    QtGuiThread gui_;
    std::unique_ptr<WizardSession> session_;
};

}  // namespace vurn
