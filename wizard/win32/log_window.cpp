#include "log_window.h"

#include "win32_ui.h"

namespace vurn {
namespace {

constexpr const char* kClassName = "FlashVurn480Log";
constexpr UINT_PTR kFlushTimer = 1;
// Appending to a long edit text costs a scan of it; lines come in bursts
// during a run, so they are gathered and appended together.
constexpr UINT kFlushMs = 100;

}  // namespace

LogWindow::LogWindow() {
    registerWindowClass(kClassName, &LogWindow::windowProc);
    window_ = CreateWindowExA(0, kClassName, "Form2", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                              nullptr, nullptr, GetModuleHandleA(nullptr), this);
    setDesignSize(window_, 870, 640);
}

LogWindow::~LogWindow() {
    if (window_) DestroyWindow(window_);
    if (font_) DeleteObject(font_);
}

LRESULT CALLBACK LogWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LogWindow* self = attachedObject<LogWindow>(window, message, lParam);
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCCREATE) self->window_ = window;
    return self->handle(message, wParam, lParam);
}

LRESULT LogWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // Long hex lines stay whole on one line; scroll bars reach them.
            memo_ = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                                    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                        ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL,
                                    0, 0, 0, 0, window_, nullptr, GetModuleHandleA(nullptr), nullptr);
            // The default limit (32 K characters) would stop the log mid-run.
            SendMessageA(memo_, EM_SETLIMITTEXT, 0, 0);
            applyDpi();
            return 0;
        case WM_SIZE:
            MoveWindow(memo_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            return 0;
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            fitInWorkArea(window_);
            applyDpi();
            return 0;
        }
        case WM_TIMER:
            if (wParam == kFlushTimer) flush();
            return 0;
        case WM_CLOSE:
            ShowWindow(window_, SW_HIDE);
            return 0;
        default:
            return DefWindowProcA(window_, message, wParam, lParam);
    }
}

void LogWindow::applyDpi() {
    HFONT old = font_;
    // Hex bytes line up in columns only in a fixed-width font.
    font_ = makeFixedFont(9, windowDpi(window_));
    SendMessageA(memo_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (old) DeleteObject(old);
}

void LogWindow::addLog(const std::string& line) {
    if (havePending_) {
        pending_ += "\r\n";
    } else {
        havePending_ = true;
        SetTimer(window_, kFlushTimer, kFlushMs, nullptr);
    }
    pending_ += line;
}

void LogWindow::flush() {
    KillTimer(window_, kFlushTimer);
    if (!havePending_) return;
    const std::string text = hasText_ ? "\r\n" + pending_ : pending_;
    const LRESULT end = SendMessageA(memo_, WM_GETTEXTLENGTH, 0, 0);
    SendMessageA(memo_, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageA(memo_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    // The caret at the end of a long TX line would scroll the view to that
    // line's tail; at the start of the last line the view follows the log
    // down and every line is read from its beginning.
    const LRESULT lastLine = SendMessageA(memo_, EM_GETLINECOUNT, 0, 0) - 1;
    const LRESULT lastStart = SendMessageA(memo_, EM_LINEINDEX, static_cast<WPARAM>(lastLine), 0);
    SendMessageA(memo_, EM_SETSEL, static_cast<WPARAM>(lastStart), lastStart);
    SendMessageA(memo_, WM_HSCROLL, SB_LEFT, 0);
    SendMessageA(memo_, EM_SCROLLCARET, 0, 0);
    hasText_ = true;
    pending_.clear();
    havePending_ = false;
}

void LogWindow::showLog() {
    flush();
    ShowWindow(window_, IsWindowVisible(window_) ? SW_SHOWNORMAL : SW_SHOW);
    SetForegroundWindow(window_);
}

}  // namespace vurn
