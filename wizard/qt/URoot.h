#pragma once
// The wizard window: a column of step panels lit by showStep, the port box with
// its port test, Next and Abort / Start again, the status bar, and the two
// one-second timers.
#include <QDateTime>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QComboBox>
#include <QProgressBar>
#include <QStatusBar>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "eliding_label.h"
#include "package.h"
#include "port_list.h"
#include "start_package.h"
#include "step_model.h"
#include "window_actions.h"
#include "wizard_bridge.h"

namespace vurn {

class CommPort;
class Dialogs;
class RunControl;
class SerialPortList;
class TForm2;
class TFAbout;

// Colour of a panel state.
QColor panelColour(PanelColour colour);

class TForm1 : public QMainWindow, public WizardWindow {
public:
    TForm1(Dialogs& dialogs, SerialPortList& ports, QWidget* parent = nullptr);
    ~TForm1() override;

    // The objects created after the window (the start-up order puts them
    // there); the window only uses them, it does not own them.
    void attach(CommPort* comm, RunControl* dataMod, TForm2* log, TFAbout* about);

    // The package the session loaded; check quitRequested() before going on.
    void takeStart(const StartPackage& start);
    // How the window shows what went wrong while the package loaded.
    StartMessages startMessages();
    bool quitRequested() const { return quitRequested_; }
    // Called when the window has closed for good (the program then ends).
    void setOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }
    // Told every step the window shows, however briefly it stays; for
    // watchers that must not miss a step by sampling.
    void setOnStepShown(std::function<void(std::uint8_t)> onStepShown) { onStepShown_ = std::move(onStepShown); }

    // The start: texts, the start message, then step 4.
    void FormShow();
    // In the middle of the screen, before the window shows.
    void placeCentred();

    void showStep(std::uint8_t code) override;
    std::uint8_t shownStep() const { return model_.shownStep(); }
    const StepModel& model() const { return model_; }
    void fillPorts();
    void startClock();
    void addLog(const std::string& line) override;
    // Why something failed and what to do next, under the panels; empty hides it.
    void showStatusText(const std::string& text) override;

    void BitDalejClick();
    void BitBreakClick();
    // `chosenIndex` is the entry the user chose, -1 for typed text.
    void ComboBox1Change(int chosenIndex);
    // Enter in the port box: the typed device path becomes the port, tested.
    void portTyped();
    // Reads the port list again, keeping what the box shows and the port chosen.
    void refreshPorts();
    void Timer1Timer();
    void Timer2Timer();
    void SpeedButton1Click();
    void BitBtn1Click();

    // The port chosen in the port box (empty when none) and whether its
    // test opened it (1) or not (0).
    const std::string& portName() const { return model_.portName(); }
    std::uint8_t portOpenable() const { return model_.portOpenable() ? 1 : 0; }
    // Takes a port as chosen, as the port test does with its result.
    void choosePort(const std::string& name, bool openable) override;
    // The panel showStep lit last; none before the first.
    QLabel* lastLitPanel() const;

    // The window's fields; the step shown and what it looks like are the model's.
    QDateTime clockStart;
    TFirmInfo firmInfo;
    std::string packagePath;
    std::string comPort;  // C=
    // Why the built-in package is in use although P= named a file; empty
    // when it was not asked for.
    std::string packageNote;
    std::string packageWarning;

    // Controls.
    QLabel* P_PolaczRS;
    QLabel* P_WybierzCom;
    QLabel* Pcmd5;
    QLabel* Pcmd5_Ident;
    QLabel* Pcmd5_MemCLR;
    QLabel* Pcmd5_MemCLR_OK;
    QLabel* Pcmd5_ProgLn;
    QLabel* PanelProgISP;
    QLabel* Pcmd6;
    QComboBox* ComboBox1;
    QProgressBar* Progres;
    QWidget* Image3;
    QWidget* PDolny;
    QPushButton* BitBreak;
    QPushButton* BitBtn1;
    QToolButton* SpeedButton1;
    QPushButton* BitDalej;
    QStatusBar* StatusBar1;
    QLabel* StatusPort;     // first status panel
    QLabel* StatusTime;     // second status panel
    ElidingLabel* StatusMessage;  // what a step without a panel is doing
    QLabel* StatusReason;   // why the last failure happened, and what to do
    QTimer* Timer1;
    QTimer* Timer2;

    // Enter on `focus`: on a push button it presses that button, in the
    // port box it takes a name typed there and not taken yet, anywhere else
    // (and then) it presses an enabled Next.
    void enterPressed(QObject* focus);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void describeControls();
    // Names, descriptions and the state of each panel for assistive
    // technology, after every change.
    void renderAccessible();
    // Paints what the model holds, then carries out the change's one-off actions.
    void render(const StepChange& change) override;
    void renderButton(QPushButton* button, const ButtonView& view, Rgb blink);
    void renderReason();
    QLabel* panelWidget(PanelId id) const;
    void message(const QString& text);
    QString applicationTitle() const;
    void setApplicationTitle(const QString& title);
    void paint(QLabel* panel, PanelColour colour);
    std::vector<SerialPortInfo> portEntries();
    void setPortEntries(const std::vector<SerialPortInfo>& list);
    void showChosenPort();
    QString typedPort() const;
    // What the shared Next and Abort actions need of the window.
    StepModel& stepModel() override { return model_; }
    CommPort* commPort() override { return comm_; }
    std::string typedPortName() const override;
    std::string packageVersion() const override { return firmInfo.Version; }
    void holdBlinking(bool hold) override;
    void tell(const std::string& text) override;
    bool ask(const std::string& text, const std::string& caption, bool defaultNo) override;
    void abortShown() override;
    std::vector<QLabel*> panels() const;

    StepModel model_;
    Dialogs& dialogs_;
    SerialPortList& ports_;
    CommPort* comm_ = nullptr;
    RunControl* dataMod_ = nullptr;
    TForm2* log_ = nullptr;
    TFAbout* about_ = nullptr;
    bool quitRequested_ = false;
    std::function<void()> onClosed_;
    std::function<void(std::uint8_t)> onStepShown_;
};

// A button's font colour as the blinking sets it.
QColor buttonTextColour(const QPushButton* button);

}  // namespace vurn
