/*
 * Draws pictures held as lists of shapes in the picture's own units, which paintPicture maps onto
 * the target rectangle. The widget and the icon both go through it and differ only in the
 * rectangle they pass. Painter state changed on the way is put back at the end of each picture.
 */
#include "pictures.h"

#include "picture_shapes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vurn {
namespace {

QColor qtColour(const ShapeColour& colour) { return QColor(colour.r, colour.g, colour.b); }

// Pen and brush are set anew for each shape, since the painter would otherwise carry over those of
// the shape before.
void paintShape(QPainter& p, const Shape& shape) {
    if (shape.penWidth > 0)
        p.setPen(QPen(qtColour(shape.pen), shape.penWidth, Qt::SolidLine, shape.roundCap ? Qt::RoundCap : Qt::SquareCap));
    else
        p.setPen(Qt::NoPen);
    if (shape.filled) p.setBrush(qtColour(shape.fill));
    else p.setBrush(Qt::NoBrush);
    const QRectF box(shape.x, shape.y, shape.w, shape.h);
    switch (shape.kind) {
        case Shape::Kind::Rect: p.drawRect(box); break;
        case Shape::Kind::RoundedRect: p.drawRoundedRect(box, shape.radius, shape.radius); break;
        case Shape::Kind::Ellipse: p.drawEllipse(box); break;
        // Here w and h are the offset to the end point: x 2, y 8, w 5, h 3 runs from (2, 8) to (7,
        // 11).
        case Shape::Kind::Line: p.drawLine(box.topLeft(), box.bottomRight()); break;
        case Shape::Kind::Curve: {
            // A cubic curve takes a start, two control points and an end; with another count
            // nothing is drawn and no missing point is read.
            if (shape.points.size() != 4) break;
            const auto at = [&](int i) { return QPointF(shape.points[i].x, shape.points[i].y); };
            QPainterPath path(at(0));
            path.cubicTo(at(1), at(2), at(3));
            p.drawPath(path);
            break;
        }
        case Shape::Kind::Text: {
            QFont font = p.font();
            font.setPixelSize(static_cast<int>(shape.textPixels));
            font.setBold(true);
            p.setFont(font);
            // Text is drawn with the pen, which is NoPen at this point when penWidth is 0.
            p.setPen(qtColour(shape.pen));
            p.drawText(box, Qt::AlignCenter, QString::fromLatin1(shape.text.c_str()));
            break;
        }
    }
}

void paintPicture(QPainter& painter, const QRectF& rect, const Picture& picture) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / picture.width, rect.height() / picture.height);
    for (const Shape& shape : picture.shapes) paintShape(painter, shape);
    painter.restore();
}

}  // namespace

void paintModuleIllustration(QPainter& painter, const QRectF& rect) {
    paintPicture(painter, rect, moduleIllustration());
}

QIcon aboutIcon() {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintPicture(p, QRectF(0, 0, 20, 20), aboutPicture());
    // The painter must let go of the pixmap before QIcon takes it.
    p.end();
    return QIcon(pixmap);
}

IllustrationWidget::IllustrationWidget(QWidget* parent) : QWidget(parent) {
    setMinimumSize(120, 90);
}

void IllustrationWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    double w = width();
    // Fits the width first, then the height if that is too tall: a 400 by 150 widget gives h 300,
    // so h becomes 150, w 200, and the picture starts at x 100.
    double h = w / kAspect;
    if (h > height()) {
        h = height();
        w = h * kAspect;
    }
    paintModuleIllustration(painter, QRectF((width() - w) / 2, (height() - h) / 2, w, h));
}

}  // namespace vurn
