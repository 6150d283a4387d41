// The serial layer's headers first: the system's headers define macros with
// the names of its settings.
#include "comm_port.h"
#include "run_report.h"

#include "wizard_window.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "about_box.h"
#include "command_line.h"
#include "illustration_gdi.h"
#include "log_window.h"
#include "message_boxes.h"
#include "run_control.h"
#include "win32_ui.h"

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
// Layout in design pixels (96 DPI).
constexpr int kPanelHeight = 25;
constexpr int kPortWidth = 70;
constexpr int kBarHeight = 28;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kAboutButtonSize = 24;

constexpr COLORREF kLime = RGB(0, 255, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);

COLORREF colourOf(PanelColour colour) {
    switch (colour) {
        case PanelColour::Grey: return RGB(128, 128, 128);
        case PanelColour::Lime: return RGB(0, 255, 0);
        case PanelColour::Aqua: return RGB(0, 255, 255);
        case PanelColour::Yellow: return RGB(255, 255, 0);
        case PanelColour::Red: return RGB(255, 0, 0);
    }
    return RGB(128, 128, 128);
}

const char* colourName(PanelColour colour) {
    switch (colour) {
        case PanelColour::Grey: return "grey";
        case PanelColour::Lime: return "lime";
        case PanelColour::Aqua: return "aqua";
        case PanelColour::Yellow: return "yellow";
        case PanelColour::Red: return "red";
    }
    return "grey";
}

const std::string kAbortQuestion = std::string("Are you sure to terminate programming ?") + '\r' +
                                   "Termintation of programming will make the device unusable !";

std::string elapsedText(DWORD milliseconds) {
    const DWORD seconds = milliseconds / 1000;
    char text[32];
    wsprintfA(text, "%02lu:%02lu:%02lu", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

// Windows treats '&' in a button caption as the mark of its Alt key.
std::string withMnemonic(const std::string& caption) {
    if (caption == "Next") return "&Next";
    if (caption == "Abort") return "&Abort";
    if (caption == "Start again") return "&Start again";
    if (caption == "--> Log") return "--> &Log";
    return caption;
}

}  // namespace

Win32WizardWindow::Win32WizardWindow(const std::vector<std::string>& args) {
    colours_.fill(PanelColour::Grey);
    registerWindowClass(kClassName, &Win32WizardWindow::windowProc);
    registerWindowClass(kAppClassName, DefWindowProcA);
    // The application title lives on a window of its own, as on the
    // toolkit the program was first written with; tools that watch the
    // program (and its tests) read the progress there.
    appWindow_ = CreateWindowExA(WS_EX_TOOLWINDOW, kAppClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    window_ = CreateWindowExA(WS_EX_CONTROLPARENT, kClassName, "", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 423, 527,
                              nullptr, nullptr, GetModuleHandleA(nullptr), this);
    setApplicationTitle("FlashVurn480");
    loadPackage(args);
    stepCode = 3;
}

Win32WizardWindow::~Win32WizardWindow() {
    if (window_) {
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (appWindow_) DestroyWindow(appWindow_);
    if (font_) DeleteObject(font_);
    if (boldFont_) DeleteObject(boldFont_);
    if (FirmWare == firmWare_.get()) FirmWare = nullptr;
}

void Win32WizardWindow::loadPackage(const std::vector<std::string>& args) {
    packagePath.clear();
    firmWare_ = std::make_unique<TFirmWare>();
    FirmWare = firmWare_.get();
    firmWare_->setMessageSink([this](const std::string& text) { message(text); });
    const CommandLine line = readCommandLine(args, packageFileExists);
    packagePath = line.packagePath;
    comPort = line.comPort;
    if (packagePath.empty() && !line.missingPackage.empty())
        packageNote_ = "P=" + line.missingPackage + ": no such file; the built-in package is in use";
    try {
        if (!firmWare_->LoadPackage(packagePath)) {
            quitRequested_ = true;
            return;
        }
    } catch (const std::exception& error) {
        message(error.what());
        quitRequested_ = true;
        return;
    }
    firmInfo = firmWare_->GetInfo();
    if (firmInfo.DeviceType != "0F") quitRequested_ = true;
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
            else if (wParam == kTimer2) Timer2Timer();
            return 0;
        case kShowChosenPort:
            if (!portName.empty()) SetWindowTextA(ComboBox1, portName.c_str());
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
            if (FormCloseQuery()) DestroyWindow(window_);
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
    for (int i = 0; i < kPanelCount; ++i)
        panels_[i] = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_OWNERDRAW, 0, 0, 0,
                                     0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstPanelId + i)),
                                     instance, nullptr);
    // Created after the panels, so they lie above them and come first in the
    // Tab order.
    ComboBox1 = CreateWindowExA(0, WC_COMBOBOXA, "",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0,
                                0, 0, 0, window_, reinterpret_cast<HMENU>(kPortBoxId), instance, nullptr);
    EnableWindow(ComboBox1, FALSE);
    Progres = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, 0, 0, 0, 0, window_,
                              reinterpret_cast<HMENU>(kProgressId), instance, nullptr);
    SendMessageA(Progres, PBM_SETRANGE32, 0, 100);
    SendMessageA(Progres, PBM_SETBKCOLOR, 0, RGB(0, 128, 128));
    SendMessageA(Progres, PBM_SETBARCOLOR, 0, RGB(250, 176, 5));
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
    const int panel = scaled(kPanelHeight, dpi);
    for (int i = 0; i < kPanelCount; ++i) MoveWindow(panels_[i], 0, i * panel, width, panel, TRUE);

    const int portWidth = scaled(kPortWidth, dpi);
    MoveWindow(ComboBox1, width - portWidth - scaled(2, dpi), panel * P_WybierzCom + scaled(2, dpi), portWidth,
               scaled(200, dpi), TRUE);
    MoveWindow(Progres, scaled(2, dpi), panel * (Pcmd5_ProgLn + 1) - scaled(6, dpi), width - scaled(4, dpi),
               scaled(4, dpi), TRUE);

    const RECT bar = barRect();
    const int barHeight = bar.bottom - bar.top;
    const int barTop = bar.top;
    int reasonHeight = 0;
    if (!reasonText_.empty()) {
        HDC dc = GetDC(reason_);
        HGDIOBJ old = SelectObject(dc, font_);
        RECT measure{0, 0, width - scaled(8, dpi), 0};
        DrawTextA(dc, reasonText_.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(reason_, dc);
        reasonHeight = measure.bottom + scaled(4, dpi);
    }
    MoveWindow(reason_, scaled(4, dpi), barTop - reasonHeight + scaled(2, dpi), width - scaled(8, dpi),
               std::max(0, reasonHeight - scaled(4, dpi)), TRUE);
    const int imageTop = panel * kPanelCount;
    MoveWindow(Image3, 0, imageTop, width, std::max(0, barTop - reasonHeight - imageTop), TRUE);

    const int buttonWidth = scaled(kButtonWidth, dpi);
    const int buttonHeight = scaled(kButtonHeight, dpi);
    const int buttonTop = barTop + (barHeight - buttonHeight) / 2;
    const int aboutSize = scaled(kAboutButtonSize, dpi);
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
    return RECT{0, bottom - scaled(kBarHeight, windowDpi(window_)), client.right, bottom};
}

void Win32WizardWindow::drawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlType == ODT_STATIC) {
        const int index = static_cast<int>(item.CtlID) - kFirstPanelId;
        if (index >= 0 && index < kPanelCount) drawPanel(item, static_cast<Panel>(index));
        return;
    }
    if (item.CtlType == ODT_BUTTON) drawButton(item);
}

void Win32WizardWindow::drawPanel(const DRAWITEMSTRUCT& item, Panel panel) {
    RECT area = item.rcItem;
    HBRUSH fill = CreateSolidBrush(colourOf(colours_[panel]));
    FillRect(item.hDC, &area, fill);
    DeleteObject(fill);
    DrawEdge(item.hDC, &area, BDR_RAISEDINNER, BF_RECT);
    HGDIOBJ old = SelectObject(item.hDC, boldFont_);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, kBlack);
    const std::string text = caption(panel);
    RECT textArea = area;
    // The port box covers the right end of its panel; the caption centres in
    // what is left.
    if (panel == P_WybierzCom) textArea.right -= scaled(kPortWidth + 4, windowDpi(window_));
    DrawTextA(item.hDC, text.c_str(), -1, &textArea, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(item.hDC, old);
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
    const ButtonLook& look = item.hwndItem == BitDalej ? nextLook_ : item.hwndItem == BitBreak ? breakLook_ : ButtonLook{};
    HGDIOBJ old = SelectObject(item.hDC, look.bold ? boldFont_ : font_);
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
        SetTextColor(item.hDC, look.colour);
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
            if (code == BN_CLICKED && breakShown_) BitBreakClick();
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
            } else if (code == CBN_SELENDOK) {
                ComboBox1Change();
            } else if (code == CBN_EDITCHANGE) {
                // Typing forgets the port chosen before; the typed name is
                // taken (and tested) when Next is pressed.
                portName.clear();
                portOpenable = 0;
            }
            break;
        default:
            break;
    }
}

void Win32WizardWindow::paint(Panel panel, PanelColour colour) {
    colours_[panel] = colour;
    InvalidateRect(panels_[panel], nullptr, FALSE);
}

void Win32WizardWindow::setCaption(Panel panel, const std::string& text) {
    SetWindowTextA(panels_[panel], text.c_str());
    InvalidateRect(panels_[panel], nullptr, FALSE);
}

std::string Win32WizardWindow::caption(Panel panel) const { return windowText(panels_[panel]); }

void Win32WizardWindow::setApplicationTitle(const std::string& title) {
    applicationTitle_ = title;
    SetWindowTextA(appWindow_, title.c_str());
}

void Win32WizardWindow::setButtonText(HWND button, const std::string& text) {
    SetWindowTextA(button, withMnemonic(text).c_str());
    InvalidateRect(button, nullptr, FALSE);
}

void Win32WizardWindow::setNextEnabled(bool enabled) { EnableWindow(BitDalej, enabled ? TRUE : FALSE); }

void Win32WizardWindow::setBreakShown(bool shown) {
    breakShown_ = shown;
    ShowWindow(BitBreak, shown ? SW_SHOWNA : SW_HIDE);
}

void Win32WizardWindow::setProgressShown(bool shown) { ShowWindow(Progres, shown ? SW_SHOWNA : SW_HIDE); }

void Win32WizardWindow::normalLook(HWND button, ButtonLook& look) {
    look = ButtonLook{};
    InvalidateRect(button, nullptr, FALSE);
}

void Win32WizardWindow::blink(HWND button, ButtonLook& look, COLORREF on) {
    if (look.colour == on) {
        normalLook(button, look);
        return;
    }
    look.colour = on;
    look.bold = true;
    InvalidateRect(button, nullptr, FALSE);
}

void Win32WizardWindow::setStatusPart(int part, const std::string& text) {
    SendMessageA(StatusBar1, SB_SETTEXTA, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.c_str()));
}

void Win32WizardWindow::message(const std::string& text) { informationBox(window_, text, applicationTitle_); }

bool Win32WizardWindow::question(const std::string& text, const std::string& title, bool defaultNo) {
    return questionBox(window_, text, title, defaultNo);
}

void Win32WizardWindow::addLog(const std::string& line) {
    if (log_) log_->addLog(line);
}

void Win32WizardWindow::showStatusText(const std::string& text) {
    reasonText_ = text;
    SetWindowTextA(reason_, text.c_str());
    ShowWindow(reason_, text.empty() ? SW_HIDE : SW_SHOWNA);
    layout();
}

void Win32WizardWindow::FormShow() {
    if (!packageNote_.empty()) addLog(packageNote_);
    resetTexts();
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    message("VURN-480 module firmware update utility");
    showStep(4);
}

void Win32WizardWindow::showStep(std::uint8_t code) {
    normalLook(BitDalej, nextLook_);
    if (code != 1 && code != 2) {
        normalLook(BitBreak, breakLook_);
        code = std::clamp<std::uint8_t>(code, 3, 39);
    }
    stepCode = code;
    for (int i = 0; i < kPanelCount; ++i)
        if (i != PanelProgISP) paint(static_cast<Panel>(i), PanelColour::Grey);
    if (code == 3) paint(PanelProgISP, PanelColour::Grey);

    Panel lit = kNoPanel;
    PanelColour colour = PanelColour::Grey;
    switch (code) {
        case 1:
        case 2:
            lit = lastLitPanel_;
            colour = code == 1 ? PanelColour::Yellow : PanelColour::Red;
            if (lit != kNoPanel) setCaption(lit, (code == 1 ? "Interrupted ! " : "Error !  ") + lastLitCaption_);
            setBreakShown(true);
            setButtonText(BitBreak, "Start again");
            setNextEnabled(false);
            stopClock();
            break;
        case 3:
            portName.clear();
            setBreakShown(false);
            setStatusPart(2, "");
            showStatusText({});
            break;
        case 4:
            lit = P_PolaczRS;
            colour = PanelColour::Lime;
            stopClock();
            fillPorts();
            setStatusPart(1, "");
            setProgressShown(false);
            setNextEnabled(true);
            break;
        case 6:
            lit = P_WybierzCom;
            colour = PanelColour::Lime;
            setNextEnabled(true);
            EnableWindow(ComboBox1, TRUE);
            break;
        case 7:
            lit = Pcmd5;
            colour = PanelColour::Aqua;
            setNextEnabled(false);
            setBreakShown(true);
            EnableWindow(ComboBox1, FALSE);
            setStatusPart(0, portName);
            showStatusText({});
            break;
        case 9:
        case 21:
            lit = code == 9 ? Pcmd5_Ident : Pcmd5_MemCLR;
            colour = PanelColour::Aqua;
            setNextEnabled(false);
            startClock();
            break;
        case 22:
            lit = Pcmd5_MemCLR_OK;
            colour = PanelColour::Aqua;
            setNextEnabled(false);
            break;
        case 26:
        case 27:
            lit = Pcmd5_ProgLn;
            colour = PanelColour::Aqua;
            if (code == 26) setProgressShown(true);
            setNextEnabled(false);
            break;
        case 30:
        case 31:
            setNextEnabled(false);
            stopClock();
            if (code == 31) setStatusPart(2, "Events removing ...");
            break;
        case 33:
            setButtonText(BitBreak, "Start again");
            setNextEnabled(true);
            stopClock();
            setStatusPart(2, "Flash programming completed successfully");
            break;
        case 34:
        case 36:
            lit = PanelProgISP;
            colour = PanelColour::Lime;
            setButtonText(BitBreak, "Start again");
            setCaption(PanelProgISP, "ISP programing");
            // Next starts the ISP stage from 34; at 36 it is under way or over.
            setNextEnabled(code == 34);
            break;
        case 39:
            lit = Pcmd6;
            colour = PanelColour::Lime;
            setButtonText(BitBreak, "Start again");
            setBreakShown(true);
            setNextEnabled(false);
            stopClock();
            break;
        default:
            break;
    }
    if (lit != kNoPanel) {
        paint(lit, colour);
        lastLitPanel_ = lit;
        lastLitCaption_ = caption(lit);
    }
    // What the window now shows, for a debugger or a test that watches the
    // program from outside.
    const std::string trace = "FlashVurn480: step " + std::to_string(code) + " | ISP panel: " +
                              caption(PanelProgISP) + " (" + colourName(colours_[PanelProgISP]) + ")";
    OutputDebugStringA(trace.c_str());
}

void Win32WizardWindow::resetTexts() {
    showStep(3);
    setButtonText(BitDalej, "Next");
    setCaption(P_PolaczRS, "Connect RS 232 wire to PC port and VURN-480 module");
    setCaption(P_WybierzCom, "Select COM port");
    setCaption(Pcmd6, "Disconnect RS 232 wire");
    SetWindowTextA(window_, ("VURN-480 module firmware update utility v." + firmInfo.Version.substr(0, 10)).c_str());
    setCaption(Pcmd5, "Flash programming starting");
    setButtonText(BitBreak, "Abort");
    setCaption(Pcmd5_Ident, "Device identification");
    setCaption(Pcmd5_MemCLR, "Memory erasing");
    setCaption(Pcmd5_MemCLR_OK, "Memory erasing completed");
    setCaption(Pcmd5_ProgLn, "Flash programming");
    setCaption(PanelProgISP, "ISP programing");
    SetWindowTextA(ComboBox1, "---");
    setApplicationTitle("FlashVurn480");
}

void Win32WizardWindow::showProgress(std::int32_t percent) {
    const std::string number = std::to_string(percent);
    setCaption(Pcmd5_ProgLn, "Flash programming " + number + "% completed...");
    SendMessageA(Progres, PBM_SETPOS, static_cast<WPARAM>(std::clamp(percent, 0, 100)), 0);
    setApplicationTitle("FlashVurn480 " + number + "%");
}

void Win32WizardWindow::setIspPanel(const std::string& text, PanelColour colour) {
    setCaption(PanelProgISP, text);
    paint(PanelProgISP, colour);
}

std::vector<SerialPortInfo> Win32WizardWindow::portEntries() const {
    std::vector<SerialPortInfo> list = listSerialPorts();
    if (!comPort.empty() &&
        std::none_of(list.begin(), list.end(), [&](const SerialPortInfo& p) { return p.path == comPort; }))
        list.push_back({comPort, {}});
    sortNaturally(list);
    return list;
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
    portName.clear();
    setPortEntries(portEntries());
    SetWindowTextA(ComboBox1, "---");
    // A port named on the command line is chosen for the user, test included,
    // so that Next leads straight to it.
    if (!comPort.empty()) {
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const SerialPortInfo& p) { return p.path == comPort; });
        SendMessageA(ComboBox1, CB_SETCURSEL, static_cast<WPARAM>(found - entries_.begin()), 0);
        SetWindowTextA(ComboBox1, comPort.c_str());
        testPort(comPort);
    }
}

void Win32WizardWindow::refreshPorts() {
    const std::string shown = windowText(ComboBox1);
    setPortEntries(portEntries());
    SetWindowTextA(ComboBox1, shown.c_str());
}

std::string Win32WizardWindow::typedPort() const {
    std::string text = windowText(ComboBox1);
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    return text == "---" ? std::string() : text;
}

void Win32WizardWindow::ComboBox1Change() {
    const LRESULT chosen = SendMessageA(ComboBox1, CB_GETCURSEL, 0, 0);
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= entries_.size()) {
        testPort({});
        return;
    }
    testPort(entries_[static_cast<std::size_t>(chosen)].path);
    // The box shows the whole entry, friendly name included, once the choice
    // is complete; then it is given the port's name alone.
    PostMessageA(window_, kShowChosenPort, 0, 0);
}

void Win32WizardWindow::testPort(const std::string& name) {
    portOpenable = 1;
    portName = name;
    addLog("Selected COM " + portName);
    bool opened = false;
    if (comm_) {
        comm_->setDeviceName(portName);
        opened = comm_->Open();
    }
    const serialio::OpenFailure kind = comm_ ? comm_->lastOpenFailure() : serialio::OpenFailure::Other;
    const std::string why = comm_ ? comm_->lastOpenError() : std::string();
    if (comm_) comm_->Close();
    if (opened) {
        addLog("Opened COM " + portName);
        showStatusText({});
        return;
    }
    // Saying "Opened" here would send whoever reads the log after the wrong cause.
    portOpenable = 0;
    addLog("! Bad open COM " + portName);
    tellReason(*this, portOpenReason(portName, kind, why));
}

void Win32WizardWindow::BitDalejClick() {
    switch (shownStep()) {
        case 4:
            showStep(6);
            break;
        case 6: {
            // A name typed without choosing an entry is taken (and tested) now.
            const std::string typed = typedPort();
            if (portName.empty() && !typed.empty()) testPort(typed);
            if (portName.empty()) {
                message("    COM port not selected !  ");
                break;
            }
            // The user may have fixed the cause since (plugged the adapter
            // in, closed the other program): test again rather than insist
            // on choosing the same port anew.
            if (portOpenable == 0) testPort(portName);
            if (portOpenable == 0) {
                message("    Error opening port " + portName + " !    ");
                break;
            }
            showStep(7);
            // A run that did not start has no worker to report it, and the
            // window would wait at step 7 for nothing.
            if (dataMod_ && !dataMod_->startProc()) {
                showStep(2);
                tellReason(*this, dataMod_->lastFailureReason());
            }
            break;
        }
        case 33:
            showStep(34);
            break;
        case 34:
            // After the events removal the run has ended without the ISP stage.
            if (dataMod_ && dataMod_->startIspStage()) showStep(36);
            break;
        default:
            break;
    }
}

void Win32WizardWindow::BitBreakClick() {
    normalLook(BitBreak, breakLook_);
    const std::uint8_t step = shownStep();
    if (step == 1 || step == 2 || step == 39) {
        startAgain();
    } else if (step >= 32 && step <= 36) {
        // Resetting the window under a run still heading for (or in) the ISP
        // stage would have its result land on a fresh wizard.
        if (dataMod_ && dataMod_->runActive())
            message("ISP programing is still running. Wait for its result, then press Start again.");
        else
            startAgain();
    } else if (step >= 4 && step <= 7) {
        resetTexts();
        showStep(4);
        if (dataMod_) {
            dataMod_->setStep(4);
            dataMod_->endProc();
        }
    } else if (step >= 8 && step <= 30) {
        abortConfirmed();
    }
}

void Win32WizardWindow::startAgain() {
    resetTexts();
    showStep(4);
}

bool Win32WizardWindow::abortConfirmed() {
    if (!question(kAbortQuestion, "Warning", true)) return false;
    // The run goes on while the question is open; one that has ended
    // meanwhile has nothing left to abort.
    if (stepCode < 8 || stepCode > 30) return true;
    if (dataMod_) dataMod_->breakProc();
    setButtonText(BitBreak, "Start again");
    showStep(1);
    return true;
}

bool Win32WizardWindow::FormCloseQuery() {
    // Closing mid-run would leave the module half programmed: the user gets
    // the Abort question, and the window closes only once the run is aborted.
    return !(stepCode >= 8 && stepCode <= 30) || abortConfirmed();
}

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

void Win32WizardWindow::Timer1Timer() { setStatusPart(1, elapsedText(GetTickCount() - clockStart_)); }

void Win32WizardWindow::Timer2Timer() {
    switch (shownStep()) {
        case 1:
        case 4:
        case 6:
        case 7:
        case 33:
        case 34:
            if (IsWindowEnabled(BitDalej)) blink(BitDalej, nextLook_, kLime);
            break;
        case 2:
            blink(BitBreak, breakLook_, kRed);
            break;
        case 32:
            KillTimer(window_, kTimer2);
            showStep(33);
            message("Events removed");
            SetTimer(window_, kTimer2, 1000, nullptr);
            break;
        default:
            break;
    }
}

}  // namespace vurn
