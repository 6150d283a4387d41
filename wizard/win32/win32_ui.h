#pragma once
// Small pieces every Win32 window of the wizard needs: DPI awareness and
// scaling of design pixels, fonts, and window classes.
#include <windows.h>

#include <string>

namespace vurn {

// Asks the system for per-monitor DPI awareness, falling back to the older
// calls on systems without them. Call before the first window is created.
void becomeDpiAware();

// The DPI of the monitor that shows `window` (96 at 100 %).
UINT windowDpi(HWND window);

// `designPixels` laid out at 96 DPI, at `dpi`.
int scaled(int designPixels, UINT dpi);

// Gives `window` its outer size in design pixels at the DPI of its monitor,
// then keeps it inside that monitor's work area (see fitInWorkArea).
void setDesignSize(HWND window, int width, int height);

// Shrinks `window` to its monitor's work area where it is larger and moves it
// inside: at a high DPI on a small screen a design size can outgrow the
// screen, and a title bar or status bar below the taskbar cannot be reached.
void fitInWorkArea(HWND window);

// The dialog font in `points` at `dpi`; the caller deletes it.
HFONT makeFont(int points, bool bold, UINT dpi);
// A fixed-width font in `points` at `dpi`, for columns of hex; the caller
// deletes it.
HFONT makeFixedFont(int points, UINT dpi);

// Registers a window class once; later calls with the same name do nothing.
void registerWindowClass(const char* name, WNDPROC proc, HBRUSH background = nullptr);

// The text of a window as the system holds it (ANSI).
std::string windowText(HWND window);

// The object a window was created with (CreateWindowEx's last argument),
// stored on WM_NCCREATE and returned for every later message.
template <class T>
T* attachedObject(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* object = static_cast<T*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        return object;
    }
    return reinterpret_cast<T*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

}  // namespace vurn
