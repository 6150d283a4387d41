#pragma once
// The program's four top-level objects, created in start-up order and wired
// together: the wizard window (which loads the package), the log window, the
// data module with its serial port, and the About box.
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "URoot.h"
#include "UAbout.h"
#include "UMemo.h"
#include "dialogs.h"
#include "qt_gui_thread.h"
#include "qt_wizard_bridge.h"
#include "serial_ports.h"

namespace vurn {

class TComm64;
class TDataMod;
class IspToolStage;
class Clock;
class EngineControl;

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
    std::unique_ptr<TComm64> comm_;
    std::unique_ptr<QtWizardBridge> bridge_;
    std::unique_ptr<IspToolStage> isp_;
    std::unique_ptr<TDataMod> dataMod_;
    std::unique_ptr<EngineControl> control_;
};

}  // namespace vurn
