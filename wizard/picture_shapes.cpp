/*
 * Describes two pictures as lists of shapes, without drawing anything. A Builder keeps a current
 * pen and fill, and each shape call appends a shape carrying a copy of both, so the order of calls
 * sets both the colours and what lies on top. The illustration's parts are added one after another
 * to a shared canvas of 400 by 300. The finished pictures are built on first use and handed out by
 * reference.
 */
#include "picture_shapes.h"

namespace vurn {
namespace {

using Kind = Shape::Kind;

// Pen and fill of the shapes that follow, as a painter keeps them.
struct Brushes {
    double penWidth = 0;
    ShapeColour pen;
    bool filled = false;
    ShapeColour fill;
};

class Builder {
public:
    explicit Builder(double width, double height) { picture_.width = width, picture_.height = height; }

    Builder& pen(ShapeColour colour, double width) { return brushes_.pen = colour, brushes_.penWidth = width, *this; }
    Builder& noPen() { return brushes_.penWidth = 0, *this; }
    Builder& fill(ShapeColour colour) { return brushes_.fill = colour, brushes_.filled = true, *this; }
    Builder& noFill() { return brushes_.filled = false, *this; }

    Builder& rect(double x, double y, double w, double h) { return add(Kind::Rect, x, y, w, h); }
    Builder& roundedRect(double x, double y, double w, double h, double radius) {
        add(Kind::RoundedRect, x, y, w, h);
        picture_.shapes.back().radius = radius;
        return *this;
    }
    Builder& ellipse(double cx, double cy, double rx, double ry) {
        // From centre and radii to a box: ellipse(365, 110, 5, 5) is stored at (360, 105) with
        // size 10 by 10.
        return add(Kind::Ellipse, cx - rx, cy - ry, 2 * rx, 2 * ry);
    }
    // The end is stored as an offset, so w or h is negative for a line running left or up.
    Builder& line(double x1, double y1, double x2, double y2) { return add(Kind::Line, x1, y1, x2 - x1, y2 - y1); }
    Builder& curve(ShapePoint from, ShapePoint c1, ShapePoint c2, ShapePoint to, bool roundCap) {
        add(Kind::Curve, 0, 0, 0, 0);
        picture_.shapes.back().points = {from, c1, c2, to};
        picture_.shapes.back().roundCap = roundCap;
        return *this;
    }
    Builder& text(double x, double y, double w, double h, const std::string& text, double pixels) {
        add(Kind::Text, x, y, w, h);
        picture_.shapes.back().text = text;
        picture_.shapes.back().textPixels = pixels;
        return *this;
    }

    Picture build() { return picture_; }

private:
    // Leaves the new shape last in the list, which is why callers can fill in the remaining fields
    // through back().
    Builder& add(Kind kind, double x, double y, double w, double h) {
        Shape shape;
        shape.kind = kind;
        shape.x = x, shape.y = y, shape.w = w, shape.h = h;
        shape.penWidth = brushes_.penWidth;
        shape.pen = brushes_.pen;
        shape.filled = brushes_.filled;
        shape.fill = brushes_.fill;
        picture_.shapes.push_back(shape);
        return *this;
    }

    Picture picture_;
    Brushes brushes_;
};

void addPc(Builder& b) {
    b.pen({40, 40, 40}, 2).fill({210, 210, 205}).roundedRect(20, 70, 130, 95, 6);  // monitor
    b.fill({30, 60, 110}).rect(30, 80, 110, 72);                                     // screen
    b.pen({120, 230, 120}, 2);
    // The remainder varies the line lengths: rows 0 to 3 end at x = 78, 95, 112 and 79, inside the
    // screen's right edge at 140.
    for (int row = 0; row < 4; ++row) b.line(38, 92 + row * 14, 38 + 40 + (row * 17) % 50, 92 + row * 14);
    b.pen({40, 40, 40}, 2).fill({190, 190, 185});
    b.rect(70, 165, 30, 15);                // stand
    b.roundedRect(30, 180, 150, 40, 4);     // case
    b.fill({60, 60, 60}).rect(150, 192, 22, 14);  // serial socket
}

void addModule(Builder& b) {
    b.pen({20, 50, 20}, 2).fill({20, 120, 60}).roundedRect(250, 95, 130, 120, 8);  // board
    b.fill({25, 25, 25}).rect(285, 125, 60, 50);                                     // controller
    b.pen({200, 200, 200}, 2);
    for (int pin = 0; pin < 6; ++pin) {
        const double x = 290 + pin * 10;
        b.line(x, 119, x, 125);
        b.line(x, 175, x, 181);
    }
    b.pen({230, 230, 230}, 1).text(250, 190, 130, 20, "VURN-480", 11);
    b.pen({20, 50, 20}, 2).fill({60, 60, 60}).rect(236, 192, 16, 14);  // serial socket
    b.fill({255, 60, 40}).ellipse(365, 110, 5, 5);                       // status lamp
}

// The ends meet the sockets: (172, 199) is the middle of the PC socket's right edge, 150 + 22 and
// 192 + 7, and (236, 199) the middle of the module socket's left edge. Moving a socket means
// moving these points.
void addWire(Builder& b) {
    const ShapePoint from{172, 199}, c1{205, 270}, c2{215, 130}, to{236, 199};
    b.noFill();
    b.pen({30, 30, 30}, 5).curve(from, c1, c2, to, true);
    b.pen({90, 90, 200}, 3).curve(from, c1, c2, to, true);
}

}  // namespace

const Picture& moduleIllustration() {
    static const Picture picture = [] {
        Builder b(400, 300);
        b.noPen().fill({236, 240, 246}).roundedRect(0, 0, 400, 300, 12);
        addPc(b);
        addModule(b);
        addWire(b);
        return b.build();
    }();
    return picture;
}

const Picture& aboutPicture() {
    static const Picture picture = [] {
        Builder b(20, 20);
        b.pen({20, 50, 20}, 1).fill({20, 120, 60}).roundedRect(2.5, 2.5, 15, 15, 3);
        b.noPen().fill({255, 255, 255});
        b.ellipse(10, 6.5, 1.6, 1.6);
        // 8.8 + 2.4 / 2 = 10 puts the stem on the dot's centre line.
        b.rect(8.8, 9, 2.4, 6.5);
        return b.build();
    }();
    return picture;
}

}  // namespace vurn
