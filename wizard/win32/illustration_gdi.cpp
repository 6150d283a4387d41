/*
 * Draws a picture by mapping each of its shapes from picture units to device pixels and painting
 * them in list order, so later shapes cover earlier ones. paintPicture() stretches to whatever
 * rectangle it is given; keeping the proportions is left to the window procedure, which works out
 * a centred rectangle first. That window composes the whole frame in a memory bitmap and copies it
 * over in one step, which avoids flicker.
 */
#include "illustration_gdi.h"

#include <cmath>
#include <string>

#include "step_texts.h"
#include "win32_ui.h"

namespace vurn {
namespace {

constexpr const char* kClassName = "FlashVurn480Illustration";

COLORREF gdiColour(const ShapeColour& colour) { return RGB(colour.r, colour.g, colour.b); }

// Scales each axis on its own: a picture 200 units wide on an area 300 pixels wide gives sx_ =
// 1.5, so x(10) is 15 pixels right of the area's left edge. The picture's width and height must
// not be zero.
class Mapping {
public:
    Mapping(const RECT& area, const Picture& picture)
        : left_(area.left),
          top_(area.top),
          sx_((area.right - area.left) / picture.width),
          sy_((area.bottom - area.top) / picture.height) {}
    int x(double v) const { return left_ + static_cast<int>(std::lround(v * sx_)); }
    int y(double v) const { return top_ + static_cast<int>(std::lround(v * sy_)); }
    // Lengths without a direction use the mean of both scales: with 1.5 and 1.0, a length of 4
    // becomes 5. The minimum of 1 keeps thin lines visible and stops a tiny font height from
    // becoming 0, which would ask GDI for its default size.
    int length(double v) const { return std::max(1, static_cast<int>(std::lround(v * (sx_ + sy_) / 2))); }

private:
    int left_, top_;
    double sx_, sy_;
};

void paintShape(HDC dc, const Mapping& map, const Shape& shape) {
    LOGBRUSH penBrush{BS_SOLID, gdiColour(shape.pen), 0};
    const DWORD cap = shape.roundCap ? PS_ENDCAP_ROUND : PS_ENDCAP_FLAT;
    // Only a geometric pen takes a cap and join style at widths above one pixel. A width of zero
    // or less means no outline, which GDI expresses by the stock null pen.
    HPEN pen = shape.penWidth > 0
                   ? ExtCreatePen(PS_GEOMETRIC | PS_SOLID | cap | PS_JOIN_ROUND,
                                  static_cast<DWORD>(map.length(shape.penWidth)), &penBrush, 0, nullptr)
                   : static_cast<HPEN>(GetStockObject(NULL_PEN));
    HBRUSH brush = shape.filled ? CreateSolidBrush(gdiColour(shape.fill)) : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // The far edges are mapped from x + w and y + h, not from a rounded size, so neighbours meet
    // without a gap: at scale 1.5, a shape from 1 to 2 ends at pixel 3, just where one starting at
    // 2 begins.
    const int left = map.x(shape.x), top = map.y(shape.y);
    const int right = map.x(shape.x + shape.w), bottom = map.y(shape.y + shape.h);
    switch (shape.kind) {
        case Shape::Kind::Rect:
            Rectangle(dc, left, top, right, bottom);
            break;
        case Shape::Kind::RoundedRect:
            // RoundRect wants the full width and height of the corner ellipse, hence twice the
            // radius.
            RoundRect(dc, left, top, right, bottom, map.length(2 * shape.radius), map.length(2 * shape.radius));
            break;
        case Shape::Kind::Ellipse:
            Ellipse(dc, left, top, right, bottom);
            break;
        case Shape::Kind::Line:
            // For a line, w and h are the offset from its start to its end.
            MoveToEx(dc, left, top, nullptr);
            LineTo(dc, right, bottom);
            break;
        case Shape::Kind::Curve: {
            POINT points[4];
            for (int i = 0; i < 4 && i < static_cast<int>(shape.points.size()); ++i)
                points[i] = POINT{map.x(shape.points[i].x), map.y(shape.points[i].y)};
            // One Bezier segment takes exactly four points: start, two controls, end. A curve with
            // another number of points is not drawn.
            if (shape.points.size() == 4) PolyBezier(dc, points, 4);
            break;
        }
        case Shape::Kind::Text: {
            // The negative height asks for the character height without internal leading.
            HFONT font = CreateFontA(-map.length(shape.textPixels), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                     DEFAULT_PITCH | FF_SWISS, "MS Shell Dlg 2");
            HGDIOBJ oldFont = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, gdiColour(shape.pen));
            RECT box{left, top, right, bottom};
            // DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX keeps an
            // ampersand from turning into an underline.
            DrawTextA(dc, shape.text.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, oldFont);
            DeleteObject(font);
            break;
        }
    }
    // The old objects go back first, since a pen or brush cannot be deleted properly while
    // selected. The conditions below match those at creation, so stock objects are left alone.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    if (shape.penWidth > 0) DeleteObject(pen);
    if (shape.filled) DeleteObject(brush);
}

LRESULT CALLBACK illustrationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // painted whole, off screen, in WM_PAINT
        case WM_SIZE:
            // A new size rescales and moves the whole picture, so the part already on screen is
            // stale too.
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT client;
            GetClientRect(window, &client);
            HDC memory = CreateCompatibleDC(dc);
            // The bitmap is made from the window's DC because a fresh memory DC is monochrome. An
            // empty client area still gets a 1 x 1 bitmap.
            HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(1L, client.right), std::max(1L, client.bottom));
            HGDIOBJ old = SelectObject(memory, bitmap);
            FillRect(memory, &client, GetSysColorBrush(COLOR_BTNFACE));
            const Picture& picture = moduleIllustration();
            const double aspect = picture.width / picture.height;
            // Fits the width first and falls back to the height: with aspect 2 and a 300 x 100
            // client, h would be 150, so h becomes 100, w 200 and left 50.
            double w = client.right, h = w / aspect;
            if (h > client.bottom) {
                h = client.bottom;
                w = h * aspect;
            }
            const int left = static_cast<int>((client.right - w) / 2), top = static_cast<int>((client.bottom - h) / 2);
            if (w >= 1 && h >= 1)
                paintPicture(memory, RECT{left, top, left + static_cast<int>(w), top + static_cast<int>(h)}, picture);
            BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteObject(bitmap);
            DeleteDC(memory);
            EndPaint(window, &paint);
            return 0;
        }
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

void paintPicture(HDC dc, const RECT& area, const Picture& picture) {
    const Mapping map(area, picture);
    for (const Shape& shape : picture.shapes) paintShape(dc, map, shape);
}

void paintAboutPicture(HDC dc, const RECT& area) { paintPicture(dc, area, aboutPicture()); }

HWND createIllustrationWindow(HWND parent) {
    registerWindowClass(kClassName, illustrationProc);
    // Its window text is drawn nowhere: it names the picture for assistive
    // technology.
    return CreateWindowExA(0, kClassName, std::string(text::kIllustrationName).c_str(), WS_CHILD | WS_VISIBLE, 0, 0,
                           0, 0, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace vurn
