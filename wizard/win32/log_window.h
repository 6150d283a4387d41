#pragma once
// The log window: every frame, request and port test, one line each, for the
// whole run. Hidden until the user opens it; closing only hides it.
#include <windows.h>

#include <string>

namespace vurn {

class LogWindow {
public:
    LogWindow();
    ~LogWindow();
    LogWindow(const LogWindow&) = delete;
    LogWindow& operator=(const LogWindow&) = delete;

    // Appends one line (GUI thread).
    void addLog(const std::string& line);
    // Shows the window, or brings it to the front.
    void showLog();
    HWND handle() const { return window_; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void flush();
    void applyDpi();

    HWND window_ = nullptr;
    HWND memo_ = nullptr;
    HFONT font_ = nullptr;
    std::string pending_;
    bool havePending_ = false;
    bool hasText_ = false;
};

}  // namespace vurn
