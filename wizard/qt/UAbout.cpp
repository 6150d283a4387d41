#include "UAbout.h"

#include "about_lines.h"
#include "step_texts.h"

#include <QDate>
#include <QGuiApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace vurn {
namespace {

// Any mouse button pressed on the list closes the box.
class ClosingList : public QListWidget {
public:
    explicit ClosingList(QWidget* box) : QListWidget(box), box_(box) {}

protected:
    void mousePressEvent(QMouseEvent*) override { box_->hide(); }

private:
    QWidget* box_;
};

}  // namespace

std::string localShortDate(const DateTime& date) {
    return QLocale().toString(QDate(date.year, date.month, date.day), QLocale::ShortFormat).toLatin1().toStdString();
}

TFAbout::TFAbout(std::function<TFirmInfo()> info, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      info_(std::move(info)) {
    setWindowTitle(QString());
    setFixedSize(563, 186);
    ListBox1 = new ClosingList(this);
    QPalette palette = ListBox1->palette();
    palette.setColor(QPalette::Base, QColor(192, 192, 192));
    ListBox1->setPalette(palette);
    QFont font = ListBox1->font();
    font.setPointSize(8);
    font.setBold(true);
    ListBox1->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListBox1);
    // The box has no button of its own: Esc (or Enter) closes it as a click does.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* close = new QShortcut(key, this);
        connect(close, &QShortcut::activated, this, &QWidget::hide);
    }
    // The caption stays empty as designed; assistive technology still needs a name.
    const QString name = QString::fromLatin1(text::kAboutButton.data(), static_cast<qsizetype>(text::kAboutButton.size()));
    setAccessibleName(name);
    ListBox1->setAccessibleName(name);
}

void TFAbout::showAbout() {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    // The keys that close it reach it only when it has the keyboard.
    activateWindow();
    ListBox1->setFocus(Qt::OtherFocusReason);
}

void TFAbout::showEvent(QShowEvent* event) {
    FormShow();
    QWidget::showEvent(event);
}

void TFAbout::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // No window manager need be there to hand the keyboard back.
    if (opener_ && opener_->isVisible()) opener_->activateWindow();
}

void TFAbout::FormShow() {
    ListBox1->clear();
    for (const std::string& line : aboutLines(info_(), note_.toStdString(), localShortDate))
        ListBox1->addItem(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
}

}  // namespace vurn
