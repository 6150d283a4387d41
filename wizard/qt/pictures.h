#pragma once
// The wizard's pictures, drawn at run time so that they stay sharp at any size
// and need no image files.
#include <QIcon>
#include <QWidget>

namespace vurn {

// A PC, the RS-232 wire and the VURN-480 module, drawn into `rect`.
void paintModuleIllustration(QPainter& painter, const QRectF& rect);

// The About button's small picture: an "i" on a chip.
QIcon aboutIcon();

// Shows the illustration scaled to the widget, its proportions kept.
class IllustrationWidget : public QWidget {
public:
    explicit IllustrationWidget(QWidget* parent = nullptr);
    static constexpr double kAspect = 4.0 / 3.0;  // width / height

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vurn
