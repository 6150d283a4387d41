#pragma once
// The wizard window on Win32: the column of step panels lit by showStep, the
// port box with its port test, Abort / Start again, --> Log, the About
// button and Next, the illustration, the status bar, and the two one-second
// timers. Runs on the GUI thread only.
#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package.h"
#include "port_list.h"
#include "start_package.h"
#include "step_model.h"
#include "window_actions.h"
#include "wizard_bridge.h"

namespace vurn {

class AboutBox;
class CommPort;
class LogWindow;
class RunControl;

class Win32WizardWindow : public WizardWindow {
public:
    Win32WizardWindow();
    ~Win32WizardWindow();
    Win32WizardWindow(const Win32WizardWindow&) = delete;
    Win32WizardWindow& operator=(const Win32WizardWindow&) = delete;

    // The objects created after the window; it uses them, it does not own them.
    void attach(CommPort* comm, RunControl* dataMod, LogWindow* log, AboutBox* about);

    // The package the session loaded; check quitRequested() before going on.
    void takeStart(const StartPackage& start);
    bool quitRequested() const { return quitRequested_; }
    HWND handle() const { return window_; }
    // Why the built-in package is in use although P= named a file; empty
    // when P= was not given or was taken.
    const std::string& packageNote() const { return packageNote_; }

    // Shows the window, the start message, then step 4.
    void FormShow();

    void showStep(std::uint8_t code) override;
    std::uint8_t shownStep() const { return model_.shownStep(); }
    void addLog(const std::string& line) override;
    void showStatusText(const std::string& text) override;
    void message(const std::string& text);
    bool question(const std::string& text, const std::string& title, bool defaultNo);
    const std::string& applicationTitle() const { return model_.applicationTitle(); }
    const std::string& portName() const { return model_.portName(); }

    // The window's fields.
    TFirmInfo firmInfo;
    std::string packagePath;
    std::string comPort;  // C=

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void applyDpi();
    void layout();
    // Where the bottom bar with the buttons lies, in client coordinates.
    RECT barRect() const;
    void onCommand(int id, int code);
    void drawItem(const DRAWITEMSTRUCT& item);
    void drawPanel(const DRAWITEMSTRUCT& item, PanelId panel);
    void drawButton(const DRAWITEMSTRUCT& item);
    void drawGauge(const DRAWITEMSTRUCT& item);

    void BitDalejClick();
    void BitBreakClick();
    void ComboBox1Change();
    void Timer1Timer();

    // Paints what the model holds, then carries out the change's one-off
    // actions.
    void render(const StepChange& change) override;
    void renderButton(HWND button, const ButtonView& view);
    void renderReason();
    // Tells a watcher outside the program (a debugger, the tests) what the
    // window shows now.
    void traceShownStep() const;
    const ButtonView* buttonView(HWND button) const;
    void startClock();
    void stopClock();
    void setStatusPart(int part, const std::string& text);

    void fillPorts();
    void refreshPorts();
    std::vector<SerialPortInfo> portEntries() const;
    void setPortEntries(const std::vector<SerialPortInfo>& list);
    std::string typedPort() const;
    // What the shared Next and Abort actions need of the window.
    StepModel& stepModel() override { return model_; }
    void choosePort(const std::string& name, bool openable) override { model_.choosePort(name, openable); }
    CommPort* commPort() override { return comm_; }
    std::string typedPortName() const override { return typedPort(); }
    std::string packageVersion() const override { return firmInfo.Version; }
    void holdBlinking(bool hold) override;
    void tell(const std::string& text) override { message(text); }
    bool ask(const std::string& text, const std::string& caption, bool defaultNo) override {
        return question(text, caption, defaultNo);
    }
    void abortShown() override { traceShownStep(); }

    HWND window_ = nullptr;
    StepModel model_;
    std::array<HWND, kPanelCount> panels_{};
    HWND ComboBox1 = nullptr;
    HWND Progres = nullptr;
    HWND Image3 = nullptr;
    HWND reason_ = nullptr;
    HWND BitBreak = nullptr;
    HWND BitBtn1 = nullptr;
    HWND SpeedButton1 = nullptr;
    HWND BitDalej = nullptr;
    HWND StatusBar1 = nullptr;
    HWND appWindow_ = nullptr;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    bool timer1Running_ = false;
    DWORD clockStart_ = 0;
    std::string shownReason_;
    std::vector<SerialPortInfo> entries_;

    CommPort* comm_ = nullptr;
    RunControl* dataMod_ = nullptr;
    LogWindow* log_ = nullptr;
    AboutBox* about_ = nullptr;
    bool quitRequested_ = false;
    std::string packageNote_;
    std::string packageWarning_;
};

}  // namespace vurn
