/*
 * Keeps one popup window for the object's whole life and fills its list box afresh each time it
 * goes from hidden to shown. The window carries a pointer to its object, so windowProc can pass
 * messages on to handle(), while listProc sits in front of the list box and catches the clicks and
 * keys that land there. Closing, clicking and Esc only hide the window; the destructor is what
 * releases it with its font and brush. The layout starts in WM_CREATE and is redone by applyDpi()
 * when the DPI changes.
 */
#include "about_box.h"

#include <commctrl.h>

#include "about_lines.h"
#include "win32_ui.h"

namespace vurn {
namespace {

constexpr const char* kClassName = "FlashVurn480About";
constexpr int kClientWidth = 563;
constexpr int kClientHeight = 186;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

}  // namespace

std::string userShortDate(const DateTime& date) {
    SYSTEMTIME when{};
    when.wYear = static_cast<WORD>(date.year);
    when.wMonth = static_cast<WORD>(date.month);
    when.wDay = static_cast<WORD>(date.day);
    char text[80] = {};
    // GetDateFormatA returns 0 for a date it rejects, such as month 0, and the plain numeric form
    // is used then: year 2009, month 3, day 7 gives 2009-03-07.
    if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &when, nullptr, text, sizeof text) > 0) return text;
    char fallback[16];
    wsprintfA(fallback, "%04d-%02d-%02d", date.year, date.month, date.day);
    return fallback;
}

AboutBox::AboutBox(std::function<TFirmInfo()> info) : info_(std::move(info)) {
    silver_ = CreateSolidBrush(RGB(192, 192, 192));
    registerWindowClass(kClassName, &AboutBox::windowProc);
    // WM_NCCREATE, WM_CREATE and the first WM_SIZE are handled inside this call, so the class must
    // be registered before it. The size given here is provisional: applyDpi() replaces it during
    // WM_CREATE.
    window_ = CreateWindowExA(kExStyle, kClassName, "", kStyle, 0, 0, kClientWidth, kClientHeight, nullptr, nullptr,
                              GetModuleHandleA(nullptr), this);
}

AboutBox::~AboutBox() {
    // The window goes first because its list still uses the font and brush. Its last messages also
    // reach handle(), which needs the object intact.
    if (window_) DestroyWindow(window_);
    if (font_) DeleteObject(font_);
    if (silver_) DeleteObject(silver_);
}

LRESULT CALLBACK AboutBox::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    AboutBox* self = attachedObject<AboutBox>(window, message, lParam);
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    // CreateWindowExA has not returned yet when WM_CREATE arrives, and handle() already needs
    // window_ there as the parent of the list.
    if (message == WM_NCCREATE) self->window_ = window;
    return self->handle(message, wParam, lParam);
}

// The list covers the client area, so clicks and keys go to it and not to the popup. Those handled
// here return without DefSubclassProc, so the list box never selects a line for them.
LRESULT CALLBACK AboutBox::listProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR owner) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
            reinterpret_cast<AboutBox*>(owner)->hide();
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE || wParam == VK_RETURN) {
                reinterpret_cast<AboutBox*>(owner)->hide();
                return 0;
            }
            break;
        default:
            break;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

LRESULT AboutBox::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            list_ = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0,
                                    0, 0, window_, nullptr, GetModuleHandleA(nullptr), nullptr);
            SetWindowSubclass(list_, &AboutBox::listProc, 1, reinterpret_cast<DWORD_PTR>(this));
            applyDpi();
            return 0;
        // The list is created with zero size and gets its real one here, first through the resize
        // in applyDpi().
        case WM_SIZE:
            MoveWindow(list_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            return 0;
        case WM_CTLCOLORLISTBOX:
            // The colour goes behind the text and the returned brush fills the rest of the list,
            // so both must be the same grey. The brush stays owned by the object.
            SetBkColor(reinterpret_cast<HDC>(wParam), RGB(192, 192, 192));
            return reinterpret_cast<LRESULT>(silver_);
        case WM_DPICHANGED:
            applyDpi();
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) SetFocus(list_);
            return 0;
        case WM_COMMAND:
            // The dialog keys the message loop turns Esc and Enter into.
            if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) hide();
            return 0;
        case WM_CLOSE:
            hide();
            return 0;
        default:
            return DefWindowProcA(window_, message, wParam, lParam);
    }
}

void AboutBox::applyDpi() {
    const UINT dpi = windowDpi(window_);
    HFONT old = font_;
    font_ = makeFont(8, true, dpi);
    // The list must hold the new font before the old one is deleted, or it would draw with a dead
    // handle.
    SendMessageA(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (old) DeleteObject(old);
    // The design size is that of the client area, so the caption and border are added after
    // scaling: at 144 DPI, 563 x 186 becomes 845 x 279 plus the frame.
    RECT frame{0, 0, scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)};
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void AboutBox::fill() {
    SendMessageA(list_, LB_RESETCONTENT, 0, 0);
    for (const std::string& line : aboutLines(info_(), note_, userShortDate))
        SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void AboutBox::showAbout() {
    if (IsWindowVisible(window_)) {
        SetForegroundWindow(window_);
        return;
    }
    fill();
    RECT frame;
    GetWindowRect(window_, &frame);
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Adding the work area's origin allows for a taskbar at the left or top: with a work area from
    // 48 to 1920 and a box 600 wide, left is 48 + (1872 - 600) / 2 = 684.
    SetWindowPos(window_, HWND_TOPMOST, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
}

void AboutBox::hide() { ShowWindow(window_, SW_HIDE); }

}  // namespace vurn
