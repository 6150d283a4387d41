#pragma once
// The GUI-thread hand-over on a Win32 message loop: each action travels as a
// posted window message to a message-only window of the thread that created
// this object, and runs when that thread's loop (or a modal box's loop)
// dispatches it.
#include <windows.h>

#include "gui_thread.h"

namespace vurn {

class Win32GuiThread : public GuiThread {
public:
    // Must be created on the thread that runs the message loop.
    Win32GuiThread();
    // Actions still queued are dropped unrun (their waiters have gone with
    // the program).
    ~Win32GuiThread() override;
    Win32GuiThread(const Win32GuiThread&) = delete;
    Win32GuiThread& operator=(const Win32GuiThread&) = delete;

    bool isGuiThread() const override;
    void post(std::function<void()> action) override;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    DWORD threadId_;
    HWND window_ = nullptr;
};

}  // namespace vurn
