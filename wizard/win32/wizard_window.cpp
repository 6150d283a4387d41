// The serial layer's headers first: the system's headers define macros with
// the names of its settings.
#include "comm_port.h"

#include "wizard_window.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "about_box.h"
#include "start_package.h"
#include "illustration_gdi.h"
#include "log_window.h"
#include "message_boxes.h"
#include "run_control.h"
#include "win32_ui.h"
#include "window_layout.h"

namespace vurn {
namespace {

constexpr const char* kClassName = "FlashVurn480Wizard";
constexpr const char* kAppClassName = "FlashVurn480Application";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

enum ControlId : int {
    kFirstPanelId = 100,
    kPortBoxId = 120,
    kBreakId = 130,
    kLogId = 131,
    kAboutId = 132,
    kNextId = 133,
    kStatusId = 140,
    kReasonId = 141,
    kProgressId = 142,
};
constexpr UINT kShowChosenPort = WM_APP + 2;
constexpr UINT_PTR kTimer1 = 1;
constexpr UINT_PTR kTimer2 = 2;
// COM names are short: the port box (and the first status panel) keep the
// width the names need, not the one Linux device paths need.
constexpr int kPortWidth = 70;

constexpr COLORREF kBlack = RGB(0, 0, 0);

COLORREF gdiColour(Rgb colour) { return RGB(colour.red, colour.green, colour.blue); }

std::string withText(std::string_view text) { return std::string(text); }

// Windows treats '&' in a button caption as the mark of its Alt key; the
// captions themselves stay the program's own.
std::string withMnemonic(const std::string& caption) {
    if (caption == text::kNext) return "&Next";
    if (caption == text::kAbort) return "&Abort";
    if (caption == text::kStartAgain) return "&Start again";
    if (caption == text::kLogButton) return "--> &Log";
    return caption;
}

// A panel's caption and its state in words, which its colour shows on screen.
std::string panelName(const StepModel& model, PanelId panel) {
    return model.panel(panel).caption + ": " + std::string(model.panelStateText(panel));
}

bool showsNoPort(HWND edit) { return windowText(edit) == text::kNoPortText; }

// The port box's edit field: the "no port" text is never kept as the start of
// a typed name. Focus selects it, and typing, pasting or deleting in it
// begins from an empty field even after a click put the caret inside it.
LRESULT CALLBACK portEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
    switch (message) {
        case WM_SETFOCUS: {
            const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
            if (showsNoPort(edit)) SendMessageA(edit, EM_SETSEL, 0, -1);
            return result;
        }
        case WM_CHAR:
            // A character or Backspace; Ctrl keys (copy, select all) and the
            // dialog keys leave the field as it is.
            if ((wParam >= 0x20 || wParam == VK_BACK) && showsNoPort(edit)) SetWindowTextA(edit, "");
            break;
        case WM_PASTE:
            if (showsNoPort(edit)) SetWindowTextA(edit, "");
            break;
        case WM_KEYDOWN:
            if (wParam == VK_DELETE && showsNoPort(edit)) SetWindowTextA(edit, "");
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(edit, &portEditProc, id);
            break;
        default:
            break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

Win32WizardWindow::Win32WizardWindow() {
    registerWindowClass(kClassName, &Win32WizardWindow::windowProc);
    registerWindowClass(kAppClassName, DefWindowProcA);
    // The application title lives on a window of its own, as on the
    // toolkit the program was first written with; tools that watch the
    // program (and its tests) read the progress there.
    appWindow_ = CreateWindowExA(WS_EX_TOOLWINDOW, kAppClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    window_ = CreateWindowExA(WS_EX_CONTROLPARENT, kClassName, "", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, layout::kWindowWidth, layout::kWindowHeight,
                              nullptr, nullptr, GetModuleHandleA(nullptr), this);
    setDesignSize(window_, layout::kWindowWidth, layout::kWindowHeight);
    SetWindowTextA(appWindow_, model_.applicationTitle().c_str());
}

Win32WizardWindow::~Win32WizardWindow() {
    if (window_) {
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (appWindow_) DestroyWindow(appWindow_);
    if (font_) DeleteObject(font_);
    if (boldFont_) DeleteObject(boldFont_);
}

void Win32WizardWindow::takeStart(const StartPackage& start) {
    packagePath = start.packagePath;
    comPort = start.comPort;
    packageNote_ = start.packageNote;
    packageWarning_ = start.packageWarning;
    firmInfo = start.info;
    if (!start.usable) quitRequested_ = true;
}

void Win32WizardWindow::attach(CommPort* comm, RunControl* dataMod, LogWindow* log, AboutBox* about) {
    comm_ = comm;
    dataMod_ = dataMod;
    log_ = log;
    about_ = about;
    if (about_) about_->setNote(packageNote_);
}

LRESULT CALLBACK Win32WizardWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32WizardWindow* self = attachedObject<Win32WizardWindow>(window, message, lParam);
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCCREATE) self->window_ = window;
    return self->handle(message, wParam, lParam);
}

LRESULT Win32WizardWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            createControls();
            return 0;
        case WM_SIZE:
            SendMessageA(StatusBar1, WM_SIZE, 0, 0);
            layout();
            return 0;
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            fitInWorkArea(window_);
            applyDpi();
            return 0;
        }
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            const UINT dpi = windowDpi(window_);
            limits->ptMinTrackSize.x = scaled(330, dpi);
            limits->ptMinTrackSize.y = scaled(420, dpi);
            return 0;
        }
        case DM_GETDEFID:
            // Enter presses Next, as the default button of the window.
            return MAKELRESULT(kNextId, DC_HASDEFID);
        case WM_COMMAND:
            onCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_DRAWITEM:
            drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lParam) == reason_) {
                SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
                SetTextColor(reinterpret_cast<HDC>(wParam), RGB(160, 0, 0));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            break;
        case WM_TIMER:
            if (wParam == kTimer1) Timer1Timer();
            else if (wParam == kTimer2) blinkTimerTick(*this);
            return 0;
        case kShowChosenPort:
            if (!model_.portName().empty()) SetWindowTextA(ComboBox1, model_.portName().c_str());
            return 0;
        case WM_PAINT: {
            // The bottom bar's lowered bevel.
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window_, &paint);
            RECT bar = barRect();
            DrawEdge(dc, &bar, BDR_SUNKENOUTER, BF_RECT);
            EndPaint(window_, &paint);
            return 0;
        }
        case WM_CLOSE:
            if (closeRequested(*this, dataMod_)) DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(window_, message, wParam, lParam);
}

void Win32WizardWindow::createControls() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    for (std::size_t i = 0; i < kPanelCount; ++i)
        panels_[i] = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_OWNERDRAW, 0, 0, 0,
                                     0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstPanelId + static_cast<int>(i))),
                                     instance, nullptr);
    // Created after the panels, so they lie above them and come first in the
    // Tab order.
    ComboBox1 = CreateWindowExA(0, WC_COMBOBOXA, "",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0,
                                0, 0, 0, window_, reinterpret_cast<HMENU>(kPortBoxId), instance, nullptr);
    EnableWindow(ComboBox1, FALSE);
    // The gauge is drawn here: the system's own ignores its colours once
    // visual styles are on. An owner-drawn static draws no text, so its text
    // is only its name for assistive technology.
    Progres = CreateWindowExA(0, "STATIC", withText(text::kFlashProgramming).c_str(), WS_CHILD | SS_OWNERDRAW, 0, 0,
                              0, 0, window_, reinterpret_cast<HMENU>(kProgressId), instance, nullptr);
    // A combo box's text is what it holds, so its name comes from the label
    // just before it in the Tab order; the label itself stays hidden, as the
    // port panel's caption already says it on screen.
    HWND portLabel = CreateWindowExA(0, "STATIC", withText(text::kPortBoxName).c_str(), WS_CHILD | SS_LEFT, 0, 0, 0,
                                     0, window_, nullptr, instance, nullptr);
    // Later children lie below earlier ones; the port box and the gauge sit
    // on their panels and must lie above them, the label right above the box.
    for (HWND control : {Progres, ComboBox1, portLabel})
        SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (HWND edit = GetWindow(ComboBox1, GW_CHILD))
        SetWindowSubclass(edit, &portEditProc, 1, 0);
    Image3 = createIllustrationWindow(window_);
    reason_ = CreateWindowExA(0, "STATIC", "", WS_CHILD | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, window_,
                              reinterpret_cast<HMENU>(kReasonId), instance, nullptr);
    const auto button = [&](const char* text, int id, DWORD extra) {
        return CreateWindowExA(0, WC_BUTTONA, text, WS_CHILD | WS_TABSTOP | BS_OWNERDRAW | extra, 0, 0, 0, 0, window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    BitBreak = button("&Abort", kBreakId, 0);
    BitBtn1 = button("--> &Log", kLogId, WS_VISIBLE);
    SpeedButton1 = button("About", kAboutId, WS_VISIBLE);
    BitDalej = button("&Next", kNextId, WS_VISIBLE);
    // The status bar's text is its first part; a hidden label names it.
    CreateWindowExA(0, "STATIC", withText(text::kStatusNoteDescription).c_str(), WS_CHILD | SS_LEFT, 0, 0, 0, 0,
                    window_, nullptr, instance, nullptr);
    StatusBar1 = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(kStatusId), instance, nullptr);
    applyDpi();
    SetTimer(window_, kTimer2, 1000, nullptr);
}

void Win32WizardWindow::applyDpi() {
    const UINT dpi = windowDpi(window_);
    HFONT oldFont = font_;
    HFONT oldBold = boldFont_;
    font_ = makeFont(8, false, dpi);
    boldFont_ = makeFont(8, true, dpi);
    for (HWND control : {ComboBox1, reason_, StatusBar1})
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (oldFont) DeleteObject(oldFont);
    if (oldBold) DeleteObject(oldBold);
    SendMessageA(ComboBox1, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(scaled(260, dpi)), 0);
    const int parts[] = {scaled(kPortWidth, dpi), scaled(kPortWidth + 200, dpi), -1};
    SendMessageA(StatusBar1, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    layout();
    InvalidateRect(window_, nullptr, TRUE);
}

void Win32WizardWindow::layout() {
    if (!StatusBar1) return;
    const UINT dpi = windowDpi(window_);
    RECT client;
    GetClientRect(window_, &client);
    const int width = client.right;
    const int panel = scaled(layout::kPanelHeight, dpi);
    for (std::size_t i = 0; i < kPanelCount; ++i) MoveWindow(panels_[i], 0, static_cast<int>(i) * panel, width, panel, TRUE);

    const int portWidth = scaled(kPortWidth, dpi);
    MoveWindow(ComboBox1, width - portWidth - scaled(2, dpi), panel * static_cast<int>(PanelId::P_WybierzCom) + scaled(2, dpi), portWidth,
               scaled(200, dpi), TRUE);
    MoveWindow(Progres, scaled(2, dpi), panel * (static_cast<int>(PanelId::Pcmd5_ProgLn) + 1) - scaled(6, dpi), width - scaled(4, dpi),
               scaled(layout::kGaugeHeight, dpi), TRUE);

    const RECT bar = barRect();
    const int barHeight = bar.bottom - bar.top;
    const int barTop = bar.top;
    int reasonHeight = 0;
    if (!shownReason_.empty()) {
        HDC dc = GetDC(reason_);
        HGDIOBJ old = SelectObject(dc, font_);
        RECT measure{0, 0, width - scaled(8, dpi), 0};
        DrawTextA(dc, shownReason_.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(reason_, dc);
        reasonHeight = measure.bottom + scaled(4, dpi);
    }
    MoveWindow(reason_, scaled(4, dpi), barTop - reasonHeight + scaled(2, dpi), width - scaled(8, dpi),
               std::max(0, reasonHeight - scaled(4, dpi)), TRUE);
    const int imageTop = panel * static_cast<int>(kPanelCount);
    MoveWindow(Image3, 0, imageTop, width, std::max(0, barTop - reasonHeight - imageTop), TRUE);

    const int buttonWidth = scaled(layout::kTextButtonWidth, dpi);
    const int buttonHeight = scaled(layout::kTextButtonHeight, dpi);
    const int buttonTop = barTop + (barHeight - buttonHeight) / 2;
    const int aboutSize = scaled(layout::kAboutButtonSize, dpi);
    const int middle = width / 2;
    MoveWindow(BitBreak, scaled(3, dpi), buttonTop, buttonWidth, buttonHeight, TRUE);
    MoveWindow(BitBtn1, middle - buttonWidth - scaled(2, dpi), buttonTop, buttonWidth, buttonHeight, TRUE);
    MoveWindow(SpeedButton1, middle + scaled(2, dpi), barTop + (barHeight - aboutSize) / 2, aboutSize, aboutSize,
               TRUE);
    MoveWindow(BitDalej, width - buttonWidth - scaled(3, dpi), buttonTop, buttonWidth, buttonHeight, TRUE);
    InvalidateRect(window_, nullptr, TRUE);
}

RECT Win32WizardWindow::barRect() const {
    RECT client;
    GetClientRect(window_, &client);
    RECT status{};
    if (StatusBar1) GetWindowRect(StatusBar1, &status);
    const int bottom = client.bottom - (status.bottom - status.top);
    return RECT{0, bottom - scaled(layout::kBottomBarHeight, windowDpi(window_)), client.right, bottom};
}

void Win32WizardWindow::drawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlType == ODT_STATIC && item.hwndItem == Progres) {
        drawGauge(item);
        return;
    }
    if (item.CtlType == ODT_STATIC) {
        const int index = static_cast<int>(item.CtlID) - kFirstPanelId;
        if (index >= 0 && index < static_cast<int>(kPanelCount)) drawPanel(item, kPanelsTopDown[static_cast<std::size_t>(index)]);
        return;
    }
    if (item.CtlType == ODT_BUTTON) drawButton(item);
}

void Win32WizardWindow::drawPanel(const DRAWITEMSTRUCT& item, PanelId panel) {
    const PanelView& view = model_.panel(panel);
    RECT area = item.rcItem;
    HBRUSH fill = CreateSolidBrush(gdiColour(panelRgb(view.colour)));
    FillRect(item.hDC, &area, fill);
    DeleteObject(fill);
    DrawEdge(item.hDC, &area, BDR_RAISEDINNER, BF_RECT);
    HGDIOBJ old = SelectObject(item.hDC, boldFont_);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, kBlack);
    const std::string& text = view.caption;
    RECT textArea = area;
    // The port box covers the right end of its panel; the caption centres in
    // what is left.
    if (panel == PanelId::P_WybierzCom) textArea.right -= scaled(kPortWidth + 4, windowDpi(window_));
    DrawTextA(item.hDC, text.c_str(), -1, &textArea, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(item.hDC, old);
}

void Win32WizardWindow::drawGauge(const DRAWITEMSTRUCT& item) {
    RECT area = item.rcItem;
    HBRUSH background = CreateSolidBrush(gdiColour(kGaugeBackground));
    FillRect(item.hDC, &area, background);
    DeleteObject(background);
    RECT bar = area;
    bar.right = area.left + MulDiv(area.right - area.left, std::clamp(model_.gaugeValue(), 0, 100), 100);
    HBRUSH fill = CreateSolidBrush(gdiColour(kGaugeBar));
    FillRect(item.hDC, &bar, fill);
    DeleteObject(fill);
}

void Win32WizardWindow::drawButton(const DRAWITEMSTRUCT& item) {
    RECT area = item.rcItem;
    const bool pressed = item.itemState & ODS_SELECTED;
    const bool disabled = item.itemState & ODS_DISABLED;
    const bool focused = item.itemState & ODS_FOCUS;
    if (item.hwndItem == SpeedButton1) {
        // A flat button: its frame shows only while pressed or focused.
        FillRect(item.hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
        if (pressed) DrawEdge(item.hDC, &area, BDR_SUNKENOUTER, BF_RECT);
        RECT picture = area;
        InflateRect(&picture, -scaled(2, windowDpi(window_)), -scaled(2, windowDpi(window_)));
        paintAboutPicture(item.hDC, picture);
        if (focused) DrawFocusRect(item.hDC, &area);
        return;
    }
    const bool isDefault = item.hwndItem == BitDalej;
    if (isDefault) {
        FrameRect(item.hDC, &area, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&area, -1, -1);
    }
    DrawFrameControl(item.hDC, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    const ButtonView* view = buttonView(item.hwndItem);
    const bool highlighted = view && view->highlighted;
    HGDIOBJ old = SelectObject(item.hDC, highlighted ? boldFont_ : font_);
    SetBkMode(item.hDC, TRANSPARENT);
    RECT textArea = area;
    if (pressed) OffsetRect(&textArea, 1, 1);
    const std::string text = windowText(item.hwndItem);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | ((item.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0);
    if (disabled) {
        // Etched, as the system draws a disabled caption: a disabled button
        // never looks like it blinks.
        OffsetRect(&textArea, 1, 1);
        SetTextColor(item.hDC, GetSysColor(COLOR_3DHILIGHT));
        DrawTextA(item.hDC, text.c_str(), -1, &textArea, format);
        OffsetRect(&textArea, -1, -1);
        SetTextColor(item.hDC, GetSysColor(COLOR_GRAYTEXT));
    } else {
        SetTextColor(item.hDC, highlighted ? gdiColour(item.hwndItem == BitDalej ? kNextBlink : kAbortBlink) : kBlack);
    }
    DrawTextA(item.hDC, text.c_str(), -1, &textArea, format);
    SelectObject(item.hDC, old);
    if (focused) {
        RECT focus = area;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(item.hDC, &focus);
    }
}

void Win32WizardWindow::onCommand(int id, int code) {
    switch (id) {
        case kNextId:
        case IDOK:
            if (code == BN_CLICKED && IsWindowEnabled(BitDalej)) BitDalejClick();
            break;
        case kBreakId:
            if (code == BN_CLICKED && model_.abort().shown) BitBreakClick();
            break;
        case kLogId:
            if (code == BN_CLICKED && log_) log_->showLog();
            break;
        case kAboutId:
            if (code == BN_CLICKED && about_) about_->showAbout();
            break;
        case kPortBoxId:
            if (code == CBN_DROPDOWN) {
                refreshPorts();
            } else if (code == CBN_SELENDOK ||
                       (code == CBN_SELCHANGE && !SendMessageA(ComboBox1, CB_GETDROPPEDSTATE, 0, 0))) {
                // A choice from the open list, or an arrow key in the closed
                // box: either way the box now shows another port, and the
                // port the run would use must be that one.
                ComboBox1Change();
            } else if (code == CBN_EDITCHANGE) {
                // Typing forgets the port chosen before; the typed name is
                // taken (and tested) when Next is pressed.
                model_.forgetPort();
            }
            break;
        default:
            break;
    }
}


void Win32WizardWindow::render(const StepChange& change) {
    for (std::size_t i = 0; i < kPanelCount; ++i) {
        // A panel's text is drawn from the model; the window text is its name
        // for assistive technology, with its state in words, so the current
        // step is told by more than its colour.
        const std::string name = panelName(model_, kPanelsTopDown[i]);
        if (windowText(panels_[i]) != name) {
            SetWindowTextA(panels_[i], name.c_str());
            NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, panels_[i], OBJID_CLIENT, CHILDID_SELF);
        }
        InvalidateRect(panels_[i], nullptr, FALSE);
    }
    renderButton(BitDalej, model_.next());
    renderButton(BitBreak, model_.abort());
    const bool portBoxWasEnabled = IsWindowEnabled(ComboBox1);
    EnableWindow(ComboBox1, model_.portBoxEnabled() ? TRUE : FALSE);
    // Choosing the port is what the step asks for: the keyboard goes there.
    if (model_.portBoxEnabled() && !portBoxWasEnabled && GetForegroundWindow() == window_)
        SetFocus(ComboBox1);
    ShowWindow(Progres, model_.gaugeShown() ? SW_SHOWNA : SW_HIDE);
    InvalidateRect(Progres, nullptr, FALSE);
    if (windowText(window_) != model_.windowCaption()) SetWindowTextA(window_, model_.windowCaption().c_str());
    if (windowText(appWindow_) != model_.applicationTitle())
        SetWindowTextA(appWindow_, model_.applicationTitle().c_str());
    setStatusPart(0, model_.statusPort());
    setStatusPart(2, model_.statusNote());
    renderReason();

    if (change.clock == StepChange::Clock::Start) startClock();
    if (change.clock == StepChange::Clock::Stop) stopClock();
    if (change.clearElapsed) setStatusPart(1, "");
    if (change.fillPorts) fillPorts();
    if (change.clearPortBox) SetWindowTextA(ComboBox1, withText(text::kNoPortText).c_str());
}

void Win32WizardWindow::renderButton(HWND button, const ButtonView& view) {
    const std::string caption = withMnemonic(view.caption);
    if (windowText(button) != caption) SetWindowTextA(button, caption.c_str());
    // Hiding the focused button would leave the keyboard nowhere.
    if (!view.shown && GetFocus() == button) SetFocus(BitBtn1);
    ShowWindow(button, view.shown ? SW_SHOWNA : SW_HIDE);
    if (!view.enabled && GetFocus() == button) SetFocus(BitBtn1);
    EnableWindow(button, view.enabled ? TRUE : FALSE);
    InvalidateRect(button, nullptr, FALSE);
}

void Win32WizardWindow::renderReason() {
    // A reason comes first; without one the line says what Next does when
    // the panels alone do not.
    const std::string& shown = model_.reason().empty() ? model_.nextHint() : model_.reason();
    if (shownReason_ == shown) return;
    shownReason_ = shown;
    SetWindowTextA(reason_, shownReason_.c_str());
    ShowWindow(reason_, shownReason_.empty() ? SW_HIDE : SW_SHOWNA);
    layout();
}

const ButtonView* Win32WizardWindow::buttonView(HWND button) const {
    if (button == BitDalej) return &model_.next();
    if (button == BitBreak) return &model_.abort();
    return nullptr;
}

void Win32WizardWindow::traceShownStep() const {
    const PanelView& isp = model_.panel(PanelId::PanelProgISP);
    const std::string trace = "FlashVurn480: step " + std::to_string(model_.shownStep()) + " | ISP panel: " +
                              isp.caption + " (" + colourName(isp.colour) + ")";
    OutputDebugStringA(trace.c_str());
}

void Win32WizardWindow::setStatusPart(int part, const std::string& text) {
    SendMessageA(StatusBar1, SB_SETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.c_str()));
}

void Win32WizardWindow::message(const std::string& text) {
    informationBox(window_, text, model_.applicationTitle());
}

bool Win32WizardWindow::question(const std::string& text, const std::string& title, bool defaultNo) {
    return questionBox(window_, text, title, defaultNo);
}

void Win32WizardWindow::addLog(const std::string& line) {
    if (log_) log_->addLog(line);
}

void Win32WizardWindow::showStatusText(const std::string& text) {
    model_.setReason(text);
    renderReason();
}

void Win32WizardWindow::FormShow() {
    ShowWindow(window_, SW_SHOW);
    showStart(*this, packageNote_, packageWarning_);
}

void Win32WizardWindow::showStep(std::uint8_t code) {
    render(model_.showStep(code));
    traceShownStep();
}

std::vector<SerialPortInfo> Win32WizardWindow::portEntries() const {
    return withNamedPort(listSerialPorts(), comPort);
}

void Win32WizardWindow::setPortEntries(const std::vector<SerialPortInfo>& list) {
    entries_ = list;
    SendMessageA(ComboBox1, CB_RESETCONTENT, 0, 0);
    // The drop-down shows the friendly name beside each port; the box itself
    // then shows only the port's name.
    for (const SerialPortInfo& port : list) {
        const std::string entry = port.description.empty() ? port.path : port.path + "  " + port.description;
        SendMessageA(ComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
}

void Win32WizardWindow::fillPorts() {
    model_.forgetPort();
    setPortEntries(portEntries());
    SetWindowTextA(ComboBox1, withText(text::kNoPortText).c_str());
    // A port named on the command line is chosen for the user, test included,
    // so that Next leads straight to it.
    if (!comPort.empty()) {
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const SerialPortInfo& p) { return p.path == comPort; });
        SendMessageA(ComboBox1, CB_SETCURSEL, static_cast<WPARAM>(found - entries_.begin()), 0);
        SetWindowTextA(ComboBox1, comPort.c_str());
        testPort(*this, comPort);
    }
}

void Win32WizardWindow::refreshPorts() {
    const std::string shown = windowText(ComboBox1);
    setPortEntries(portEntries());
    SetWindowTextA(ComboBox1, shown.c_str());
}

std::string Win32WizardWindow::typedPort() const {
    std::string typed = windowText(ComboBox1);
    const auto first = typed.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    typed = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
    return typed == text::kNoPortText ? std::string() : typed;
}

void Win32WizardWindow::ComboBox1Change() {
    const LRESULT chosen = SendMessageA(ComboBox1, CB_GETCURSEL, 0, 0);
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= entries_.size()) {
        // The box reports a choice of no entry when the list closes over a
        // typed name: the name is the user's choice, taken as the Linux
        // window takes it, and tested once.
        const std::string typed = typedPort();
        if (typed.empty() || typed != model_.portName()) testPort(*this, typed);
        return;
    }
    testPort(*this, entries_[static_cast<std::size_t>(chosen)].path);
    // The box shows the whole entry, friendly name included, once the choice
    // is complete; then it is given the port's name alone.
    PostMessageA(window_, kShowChosenPort, 0, 0);
}

void Win32WizardWindow::BitDalejClick() { nextPressed(*this, dataMod_); }

void Win32WizardWindow::BitBreakClick() { abortPressed(*this, dataMod_); }

void Win32WizardWindow::startClock() {
    if (timer1Running_) return;
    clockStart_ = GetTickCount();
    SetTimer(window_, kTimer1, 1000, nullptr);
    timer1Running_ = true;
}

void Win32WizardWindow::stopClock() {
    KillTimer(window_, kTimer1);
    timer1Running_ = false;
}

void Win32WizardWindow::Timer1Timer() {
    setStatusPart(1, text::elapsedText((GetTickCount() - clockStart_) / 1000));
}

void Win32WizardWindow::holdBlinking(bool hold) {
    if (hold) KillTimer(window_, kTimer2);
    else SetTimer(window_, kTimer2, 1000, nullptr);
}

}  // namespace vurn
