/*
 * Gathers the window helpers that depend on DPI or on the Windows version. Newer system calls are
 * looked up at run time and have older fallbacks, so the program also starts where they do not
 * exist. Sizes and fonts both derive from the DPI that windowDpi() reports, which is why a window
 * has to ask again after a DPI change.
 */
#include "win32_ui.h"

#include <algorithm>

#include "program_icon.h"

namespace vurn {
namespace {

// Linking to a missing export directly would keep the program from starting. GetModuleHandleA only
// finds modules already loaded and adds no reference, so there is nothing to release; null means
// the module or the function is absent.
template <class F>
F systemFunction(const char* module, const char* name) {
    HMODULE handle = GetModuleHandleA(module);
    if (!handle) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

}  // namespace

void becomeDpiAware() {
    // Windows 10 1703 and later: per monitor, version 2.
    using SetContext = BOOL(WINAPI*)(HANDLE);
    if (auto set = systemFunction<SetContext>("user32.dll", "SetProcessDpiAwarenessContext"))
        if (set(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)))) return;
    // Windows Vista and later: the whole system's DPI.
    using SetAware = BOOL(WINAPI*)();
    if (auto set = systemFunction<SetAware>("user32.dll", "SetProcessDPIAware")) set();
}

UINT windowDpi(HWND window) {
    using GetForWindow = UINT(WINAPI*)(HWND);
    // A result of 0 means the window is invalid; that case and older systems use the screen's DPI,
    // and 96 if even that cannot be read.
    if (auto get = systemFunction<GetForWindow>("user32.dll", "GetDpiForWindow"))
        if (const UINT dpi = get(window)) return dpi;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// MulDiv rounds to nearest and keeps a 64-bit product: 563 at 120 DPI is 703.75 and becomes 704.
int scaled(int designPixels, UINT dpi) { return MulDiv(designPixels, static_cast<int>(dpi), 96); }

void setDesignSize(HWND window, int width, int height) {
    const UINT dpi = windowDpi(window);
    SetWindowPos(window, nullptr, 0, 0, scaled(width, dpi), scaled(height, dpi),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    fitInWorkArea(window);
}

void fitInWorkArea(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& work = monitor.rcWork;
    RECT frame;
    GetWindowRect(window, &frame);
    // The size is limited before the position, because std::clamp needs its upper bound not to be
    // below the lower one. With a work area 0 to 1040 high and a window 900 high at top 300, the
    // height stays and top becomes 140.
    const int width = std::min<int>(frame.right - frame.left, work.right - work.left);
    const int height = std::min<int>(frame.bottom - frame.top, work.bottom - work.top);
    const int left = std::clamp<int>(frame.left, work.left, work.right - width);
    const int top = std::clamp<int>(frame.top, work.top, work.bottom - height);
    // A window that already fits is left alone, which spares it a needless round of position
    // messages.
    if (left == frame.left && top == frame.top && width == frame.right - frame.left &&
        height == frame.bottom - frame.top)
        return;
    SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A point is 1/72 inch, so 8 points at 96 DPI give 10.67, rounded to 11 pixels. The minus sign
// makes that the character height, not the cell height.
HFONT makeFont(int points, bool bold, UINT dpi) {
    // The shell's dialog font: the old bitmap "MS Sans Serif" does not scale
    // with the DPI, this one does and looks the same at 100 %.
    return CreateFontA(-MulDiv(points, static_cast<int>(dpi), 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                       FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, "MS Shell Dlg 2");
}

HFONT makeFixedFont(int points, UINT dpi) {
    // Lucida Console is on every Windows since 95; where it is missing the
    // mapper still picks a fixed-pitch face.
    return CreateFontA(-MulDiv(points, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       FIXED_PITCH | FF_MODERN, "Lucida Console");
}

void registerWindowClass(const char* name, WNDPROC proc, HBRUSH background) {
    WNDCLASSEXA windowClass{};
    // The first registration of a name wins: a later call with another procedure or background
    // changes nothing.
    if (GetClassInfoExA(GetModuleHandleA(nullptr), name, &windowClass)) return;
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // The program's icon for the title bar, the taskbar button and Alt+Tab;
    // the small one drawn at its own size rather than shrunk.
    windowClass.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(VURN_PROGRAM_ICON));
    windowClass.hIconSm = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(VURN_PROGRAM_ICON),
                                                        IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0));
    // A system colour used as a class brush must be its index plus one, so that index 0 differs
    // from a null brush.
    windowClass.hbrBackground = background ? background : reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    RegisterClassExA(&windowClass);
}

std::string windowText(HWND window) {
    const int length = GetWindowTextLengthA(window);
    // The extra character is room for the terminator. The reported length may be larger than the
    // text, so the string is cut to what was really copied, or to empty on failure.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

}  // namespace vurn
