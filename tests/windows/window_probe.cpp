// window_probe.exe: looks at a running FlashVurn480.exe from outside, as
// assistive technology and the system see it, for the Windows stage's window
// checks. Each command prints what it measured and ends 0 when the check
// holds, 1 when it does not, 2 on a usage error.
//
//   window_probe fits DPI         the window, status bar included, lies inside
//                                 the work area, drawn at DPI
//   window_probe text ID          the text of the window's control ID
//   window_probe spot ID          screen point just inside the left end of control
//                                 ID, where a click puts the caret before its text
//   window_probe names            every visible control's accessible name and role
//   window_probe shown CLASS      a window of the program's class CLASS is visible
//   window_probe logview SECONDS  while the log fills, its view always shows
//                                 the start of its lines (no horizontal jump)
//   window_probe event SECONDS    waits for a name or state change of a step
//                                 panel; prints "listening" once it listens
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kWizardClass = "FlashVurn480Wizard";
constexpr int kFirstPanelId = 100;
constexpr int kPanelCount = 9;
constexpr int kStatusBarId = 140;

HWND wizardWindow() {
    HWND window = FindWindowA(kWizardClass, nullptr);
    if (!window) std::printf("no FlashVurn480 window\n");
    return window;
}

// Text of a window in another process: WM_GETTEXT is carried across.
std::string textOf(HWND window) {
    char text[512] = {};
    DWORD_PTR got = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                        &got);
    return text;
}

std::string className(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

bool isPanel(HWND window) {
    const int id = GetDlgCtrlID(window);
    return id >= kFirstPanelId && id < kFirstPanelId + kPanelCount;
}

std::string narrow(BSTR text) {
    if (!text) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(out.find('\0'));
    return out;
}

int fits(int dpi) {
    HWND window = wizardWindow();
    if (!window) return 1;
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame;
    GetWindowRect(window, &frame);
    RECT status{};
    GetWindowRect(GetDlgItem(window, kStatusBarId), &status);
    HDC screen = GetDC(nullptr);
    const int screenDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    std::printf("dpi %d, work area %ld,%ld-%ld,%ld, window %ld,%ld-%ld,%ld, status bar %ld,%ld-%ld,%ld\n", screenDpi,
                work.left, work.top, work.right, work.bottom, frame.left, frame.top, frame.right, frame.bottom,
                status.left, status.top, status.right, status.bottom);
    if (screenDpi != dpi) {
        std::printf("the screen is at %d DPI, not %d\n", screenDpi, dpi);
        return 1;
    }
    const auto inside = [&](const RECT& r) {
        return r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom;
    };
    if (status.bottom <= status.top || !inside(frame) || !inside(status)) {
        std::printf("the window reaches outside the work area\n");
        return 1;
    }
    return 0;
}

int text(int id) {
    HWND window = wizardWindow();
    if (!window) return 1;
    std::printf("%s\n", textOf(GetDlgItem(window, id)).c_str());
    return 0;
}

int spot(int id) {
    HWND window = wizardWindow();
    if (!window) return 1;
    RECT control;
    if (!GetWindowRect(GetDlgItem(window, id), &control)) return 1;
    std::printf("%ld %ld\n", control.left + 4, (control.top + control.bottom) / 2);
    return 0;
}

// A control's accessible name and role through oleacc. A control that gives
// no name of its own is named, as on Windows, by the static label just before
// it; wine's oleacc does not look for that label, so it is read here.
int names() {
    HWND window = wizardWindow();
    if (!window) return 1;
    CoInitialize(nullptr);
    int unnamed = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child) || GetParent(child) != window) continue;
        IAccessible* object = nullptr;
        // The import library's IID_IAccessible is not the interface's id;
        // the header's own is.
        const HRESULT got = AccessibleObjectFromWindow(child, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                       reinterpret_cast<void**>(&object));
        if (FAILED(got) || !object) {
            std::printf("%s %d: no accessible object (0x%08lx)\n", className(child).c_str(), GetDlgCtrlID(child),
                        static_cast<unsigned long>(got));
            ++unnamed;
            continue;
        }
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        object->get_accName(self, &name);
        VARIANT role;
        VariantInit(&role);
        object->get_accRole(self, &role);
        char roleText[64] = "?";
        if (role.vt == VT_I4) GetRoleTextA(static_cast<DWORD>(role.lVal), roleText, sizeof roleText);
        std::string shown = narrow(name);
        SysFreeString(name);
        object->Release();
        std::string source = "name";
        HWND before = GetWindow(child, GW_HWNDPREV);
        if ((shown.empty() || className(child) == "ComboBox") && before && className(before) == "Static" &&
            !IsWindowVisible(before)) {
            shown = textOf(before);
            source = "label";
        }
        std::printf("%s | %s | %s: %s\n", isPanel(child) ? "panel" : className(child).c_str(), roleText,
                    source.c_str(), shown.c_str());
        if (shown.empty() || role.vt != VT_I4) ++unnamed;
    }
    CoUninitialize();
    return unnamed == 0 ? 0 : 1;
}

int shown(const char* windowClass) {
    HWND window = FindWindowA(windowClass, nullptr);
    const bool visible = window && IsWindowVisible(window);
    std::printf("%s: %s\n", windowClass, visible ? "shown" : "not shown");
    return visible ? 0 : 1;
}

int logview(int seconds) {
    HWND log = FindWindowA("FlashVurn480Log", nullptr);
    HWND edit = log ? FindWindowExA(log, nullptr, "Edit", nullptr) : nullptr;
    if (!edit) {
        std::printf("no log window\n");
        return 1;
    }
    const DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    LRESULT firstLines = -1, lines = 0;
    int samples = 0, shifted = 0, unanswered = 0;
    // A question the busy window leaves unanswered within its time answers
    // 0: such a look tells nothing and is left out.
    const auto ask = [edit](UINT message, WPARAM wParam, DWORD_PTR* got) {
        return SendMessageTimeoutA(edit, message, wParam, 0, SMTO_ABORTIFHUNG, 1000, got) != 0;
    };
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        DWORD_PTR count = 0, top = 0, start = 0, position = 0;
        // Where the top line's first character is drawn: left of the edit's
        // client area once the view has scrolled to the right.
        if (!ask(EM_GETLINECOUNT, 0, &count) || !ask(EM_GETFIRSTVISIBLELINE, 0, &top) ||
            !ask(EM_LINEINDEX, top, &start) || !ask(EM_POSFROMCHAR, start, &position)) {
            ++unanswered;
            continue;
        }
        lines = static_cast<LRESULT>(count);
        if (firstLines < 0) firstLines = lines;
        const short x = static_cast<short>(LOWORD(position));
        ++samples;
        if (x < 0) {
            if (!shifted) std::printf("line %lu starts at x = %d, out of view\n", static_cast<unsigned long>(top), x);
            ++shifted;
        }
        Sleep(20);
    }
    std::printf("%d looks (%d unanswered) while the log grew from %ld to %ld lines, %d with line starts out of view\n",
                samples, unanswered, static_cast<long>(firstLines), static_cast<long>(lines), shifted);
    return shifted == 0 && lines > firstLines ? 0 : 1;
}

int panelEvents = 0;

void CALLBACK onEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG, LONG, DWORD, DWORD) {
    if (!window || !isPanel(window)) return;
    ++panelEvents;
    std::printf("%s: %s\n", event == EVENT_OBJECT_NAMECHANGE ? "name change" : "state change", textOf(window).c_str());
}

// Listens until SECONDS pass or, once a panel has changed, a moment longer
// for the other panels of the same step change.
int event(int seconds) {
    HWND window = wizardWindow();
    if (!window) return 1;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, &onEvent,
                                         process, 0, WINEVENT_OUTOFCONTEXT);
    if (!hook) {
        std::printf("SetWinEventHook failed (%lu)\n", GetLastError());
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    bool heard = false;
    MSG message;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        if (panelEvents > 0 && !heard) {
            heard = true;
            end = GetTickCount() + 300;
        }
    }
    UnhookWinEvent(hook);
    if (!heard) std::printf("no step panel announced a change within %d s\n", seconds);
    return heard ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Sizes as the screen has them, not scaled for a program unaware of DPI.
    SetProcessDPIAware();
    const std::string command = argc > 1 ? argv[1] : "";
    int result = 2;
    if (command == "fits" && argc == 3) result = fits(std::atoi(argv[2]));
    else if (command == "text" && argc == 3) result = text(std::atoi(argv[2]));
    else if (command == "names" && argc == 2) result = names();
    else if (command == "spot" && argc == 3) result = spot(std::atoi(argv[2]));
    else if (command == "shown" && argc == 3) result = shown(argv[2]);
    else if (command == "logview" && argc == 3) result = logview(std::atoi(argv[2]));
    else if (command == "event" && argc == 3) result = event(std::atoi(argv[2]));
    else std::fprintf(stderr, "usage: window_probe fits DPI | text ID | spot ID | names | shown CLASS | logview SECONDS | event SECONDS\n");
    std::fflush(stdout);
    return result;
}
