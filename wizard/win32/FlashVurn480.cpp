// FlashVurn480.exe: the wizard as a plain Win32 program. Creates the window,
// the log window, the wizard session (package, port, engine, ISP stage) and
// the About box in that order, then runs until the window closes.
// The engine's headers name their serial settings as the system's headers
// name macros, so they come first (as in the serial layer's own Win32 file).
#include "UDataMod.h"
#include "clock.h"
#include "engine_control.h"
#include "wizard_session.h"

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "about_box.h"
#include "log_window.h"
#include "win32_gui_thread.h"
#include "win32_ui.h"
#include "wizard_window.h"

namespace vurn {
namespace {

// Keyboard handling of the dialog kind (Tab, Enter, Alt keys, Esc) for the
// window the message is meant for.
bool isDialogKey(MSG& message, std::initializer_list<HWND> windows) {
    for (HWND window : windows)
        if (window && (message.hwnd == window || IsChild(window, message.hwnd)))
            return IsDialogMessageA(window, &message) != FALSE;
    return false;
}

int runProgram(const std::vector<std::string>& args) {
    Win32GuiThread gui;
    Win32WizardWindow form;
    LogWindow log;
    const auto show = [&form](const std::string& text) { form.message(text); };
    WizardSession session(gui, form, systemClock(), args, StartMessages{show, show});
    form.takeStart(session.start());
    AboutBox about([] { return FirmWare ? FirmWare->GetInfo() : TFirmInfo{}; });
    form.attach(&session.port(), &session.control(), &log, &about);
    if (form.quitRequested()) return 1;

    form.FormShow();
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // F1 opens the About box, whose button has no caption to carry an
        // Alt key.
        if (message.message == WM_KEYDOWN && message.wParam == VK_F1 &&
            (message.hwnd == form.handle() || IsChild(form.handle(), message.hwnd))) {
            about.showAbout();
            continue;
        }
        if (isDialogKey(message, {form.handle(), about.handle()})) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }

    ShowWindow(log.handle(), SW_HIDE);
    about.hide();
    session.shutDown([&message] {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    });
    return 0;
}

}  // namespace
}  // namespace vurn

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    vurn::becomeDpiAware();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // The arguments as the system splits the command line: blanks separate
    // them, double quotes group a value and are removed.
    std::vector<std::string> args;
    for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i]);
    try {
        return vurn::runProgram(args);
    } catch (const std::exception& error) {
        MessageBoxA(nullptr, (std::string("FlashVurn480 stopped: ") + error.what()).c_str(), "FlashVurn480",
                    MB_OK | MB_ICONERROR);
        return 3;
    }
}
