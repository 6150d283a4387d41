#include "win32_gui_thread.h"

#include "win32_ui.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace vurn {
namespace {

constexpr UINT kRunAction = WM_APP + 1;
constexpr const char* kClassName = "FlashVurn480HandOver";

}  // namespace

Win32GuiThread::Win32GuiThread() : threadId_(GetCurrentThreadId()) {
    registerWindowClass(kClassName, &Win32GuiThread::windowProc);
    window_ = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
}

Win32GuiThread::~Win32GuiThread() {
    if (!window_) return;
    MSG message;
    while (PeekMessageA(&message, window_, kRunAction, kRunAction, PM_REMOVE))
        delete reinterpret_cast<std::function<void()>*>(message.lParam);
    DestroyWindow(window_);
}

bool Win32GuiThread::isGuiThread() const { return GetCurrentThreadId() == threadId_; }

void Win32GuiThread::post(std::function<void()> action) {
    if (!window_) throw std::runtime_error("the window thread has no hand-over window");
    auto boxed = std::make_unique<std::function<void()>>(std::move(action));
    // A full queue (ten thousand messages) empties as the GUI thread runs; the
    // poster waits for its action anyway, so a short retry costs nothing.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (PostMessageA(window_, kRunAction, 0, reinterpret_cast<LPARAM>(boxed.get()))) {
            boxed.release();
            return;
        }
        if (!IsWindow(window_)) break;
        Sleep(10);
    }
    // Dropping it silently would leave its poster waiting for ever.
    throw std::runtime_error("the window thread no longer takes hand-overs");
}

LRESULT CALLBACK Win32GuiThread::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kRunAction) return DefWindowProcA(window, message, wParam, lParam);
    std::unique_ptr<std::function<void()>> action(reinterpret_cast<std::function<void()>*>(lParam));
    // The hand-over catches what its own actions throw; anything else must not
    // unwind through the system's message dispatch.
    try {
        (*action)();
    } catch (const std::exception& error) {
        OutputDebugStringA((std::string("FlashVurn480: a window action failed: ") + error.what()).c_str());
    } catch (...) {
        OutputDebugStringA("FlashVurn480: a window action failed");
    }
    return 0;
}

}  // namespace vurn
