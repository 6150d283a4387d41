/*
 * Paints the illustration and the small icon straight through QPainter. The illustration's three
 * parts are drawn in canvas coordinates under a transform set up by paintModuleIllustration, which
 * the widget calls with a centred rectangle of fixed proportions. The parts hand the painter on
 * with whatever pen and brush they last set, so each sets its own first. The numbers match those
 * in picture_shapes.cpp but are not read from there, so a change to one picture needs the same
 * change in the other.
 */
#include "pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vurn {
namespace {

// Drawing coordinates: a 400 x 300 canvas mapped onto the target rectangle.
constexpr double kCanvasW = 400.0;
constexpr double kCanvasH = 300.0;

void paintPc(QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(210, 210, 205));
    p.drawRoundedRect(QRectF(20, 70, 130, 95), 6, 6);  // monitor
    p.setBrush(QColor(30, 60, 110));
    p.drawRect(QRectF(30, 80, 110, 72));  // screen
    p.setPen(QPen(QColor(120, 230, 120), 2));
    for (int row = 0; row < 4; ++row)
        p.drawLine(QPointF(38, 92 + row * 14), QPointF(38 + 40 + (row * 17) % 50, 92 + row * 14));
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(190, 190, 185));
    p.drawRect(QRectF(70, 165, 30, 15));  // stand
    p.drawRoundedRect(QRectF(30, 180, 150, 40), 4, 4);  // case
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(150, 192, 22, 14));  // serial socket
}

void paintModule(QPainter& p) {
    p.setPen(QPen(QColor(20, 50, 20), 2));
    p.setBrush(QColor(20, 120, 60));
    p.drawRoundedRect(QRectF(250, 95, 130, 120), 8, 8);  // board
    p.setBrush(QColor(25, 25, 25));
    p.drawRect(QRectF(285, 125, 60, 50));  // controller
    p.setPen(QPen(QColor(200, 200, 200), 2));
    for (int pin = 0; pin < 6; ++pin) {
        const double x = 290 + pin * 10;
        p.drawLine(QPointF(x, 119), QPointF(x, 125));
        p.drawLine(QPointF(x, 175), QPointF(x, 181));
    }
    p.setPen(QColor(230, 230, 230));
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(250, 190, 130, 20), Qt::AlignCenter, QStringLiteral("VURN-480"));
    p.setPen(QPen(QColor(20, 50, 20), 2));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(236, 192, 16, 14));  // serial socket
    p.setBrush(QColor(255, 60, 40));
    p.drawEllipse(QPointF(365, 110), 5, 5);  // status lamp
}

void paintWire(QPainter& p) {
    QPainterPath wire(QPointF(172, 199));
    wire.cubicTo(QPointF(205, 270), QPointF(215, 130), QPointF(236, 199));
    // drawPath fills as well as strokes, so a brush left from the module would colour the area
    // between the curve and its chord.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(30, 30, 30), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wire);
    // Drawn over the 5 wide stroke, it leaves a dark rim 1 wide on each side.
    p.setPen(QPen(QColor(90, 90, 200), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wire);
}

}  // namespace

void paintModuleIllustration(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // Comes after the translation, so the rectangle's corner is not scaled: a 200 by 150 target
    // gives factors of 0.5, and other proportions stretch the picture.
    painter.scale(rect.width() / kCanvasW, rect.height() / kCanvasH);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(236, 240, 246));
    painter.drawRoundedRect(QRectF(0, 0, kCanvasW, kCanvasH), 12, 12);
    paintPc(painter);
    paintModule(painter);
    paintWire(painter);
    painter.restore();
}

QIcon aboutIcon() {
    QPixmap pixmap(20, 20);
    // A new pixmap's contents are undefined, so the corners outside the chip need clearing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 50, 20), 1));
    p.setBrush(QColor(20, 120, 60));
    p.drawRoundedRect(QRectF(2.5, 2.5, 15, 15), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(10, 6.5), 1.6, 1.6);
    p.drawRect(QRectF(8.8, 9, 2.4, 6.5));
    p.end();
    return QIcon(pixmap);
}

IllustrationWidget::IllustrationWidget(QWidget* parent) : QWidget(parent) {
    setMinimumSize(120, 90);
}

void IllustrationWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    double w = width();
    double h = w / kAspect;
    // Full width is tried first; when that needs more height than there is, the height is taken
    // whole and the width follows from it.
    if (h > height()) {
        h = height();
        w = h * kAspect;
    }
    paintModuleIllustration(painter, QRectF((width() - w) / 2, (height() - h) / 2, w, h));
}

}  // namespace vurn
