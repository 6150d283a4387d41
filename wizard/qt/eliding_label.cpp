/*
 * Keeps the whole text in full_ and hands QLabel only the cut version, so each resize cuts afresh
 * from the whole.
 */
#include "eliding_label.h"

#include <QFontMetrics>

namespace vurn {

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidingLabel::setFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    setToolTip(text);
    setAccessibleName(text);
    fit();
}

QSize ElidingLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

// Measured from full_, because a hint taken from the cut text would shrink with it and never ask
// for the room back.
QSize ElidingLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(full_) + 2 * margin(), QLabel::sizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void ElidingLabel::fit() {
    const int room = contentsRect().width() - 2 * margin();
    QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(room, 0)));
}

}  // namespace vurn
