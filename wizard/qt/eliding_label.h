#pragma once
// A one-line label that shortens its text with "..." to the room it is
// given instead of asking for more: a long status text must not widen the
// window. The whole text stays in its tooltip and its accessible name.
#include <QLabel>
#include <QString>

namespace vurn {

class ElidingLabel : public QLabel {
public:
    explicit ElidingLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QString full_;
};

}  // namespace vurn
