#pragma once
// The wizard's pictures as plain shapes, so that every window toolkit draws
// the same picture from one description: the illustration of the PC, the
// RS-232 wire and the module, and the About button's small picture.
#include <cstdint>
#include <string>
#include <vector>

namespace vurn {

struct ShapeColour {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct ShapePoint {
    double x = 0, y = 0;
};

struct Shape {
    enum class Kind { Rect, RoundedRect, Ellipse, Line, Curve, Text };
    Kind kind = Kind::Rect;
    // Rect, RoundedRect, Ellipse and Text: the box; Line: from (x, y) to
    // (x + w, y + h); Curve: the four points of one cubic Bezier segment.
    double x = 0, y = 0, w = 0, h = 0;
    double radius = 0;  // RoundedRect
    std::vector<ShapePoint> points;  // Curve
    double penWidth = 0;  // 0: no outline
    ShapeColour pen;
    bool roundCap = false;
    bool filled = false;
    ShapeColour fill;
    std::string text;  // Text: bold, centred in the box, in the pen colour
    double textPixels = 0;
};

struct Picture {
    double width = 0, height = 0;  // the canvas the shapes are drawn on
    std::vector<Shape> shapes;     // in drawing order
};

// A PC, the RS-232 wire and the VURN-480 module; drawn with its proportions
// kept.
const Picture& moduleIllustration();

// The About button's small picture: an "i" on a chip.
const Picture& aboutPicture();

}  // namespace vurn
