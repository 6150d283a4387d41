/*
 * Shows a small box with the package's identity, filled anew through the info_ callback whenever
 * it appears, so it follows the package in use. showAbout places and shows the window, the show
 * event calls FormShow to fill the list, and a click on the list hides the box for later reuse.
 */
#include "UAbout.h"

#include <QDate>
#include <QGuiApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <charconv>

namespace vurn {
namespace {

// Any mouse button pressed on the list closes the box.
class ClosingList : public QListWidget {
public:
    explicit ClosingList(QWidget* box) : QListWidget(box), box_(box) {}

protected:
    // The base handler is not called, so the click selects no row.
    void mousePressEvent(QMouseEvent*) override { box_->hide(); }

private:
    QWidget* box_;
};

// The whole text must be a number that fits: "1200" gives 1200, while "", "12x" or an overflow
// gives 0.
std::int64_t buildSeconds(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return 0;
    return value;
}

}  // namespace

QString firmwareLine(const TFirmInfo& info) {
    QString suffix;
    // Other Source values get no suffix.
    if (info.Source == 0) suffix = QStringLiteral(" (File)");
    else if (info.Source == 1) suffix = QStringLiteral(" (Memory)");
    const DateTime when = secondsToDate(buildSeconds(info.BuildTime));
    const QString date =
        QLocale().toString(QDate(when.year, when.month, when.day), QLocale::ShortFormat);
    return QStringLiteral("Firmware v.") + QString::fromLatin1(info.Version.c_str()) +
           QStringLiteral("  ") + date + suffix;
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
}

void TFAbout::showAbout() {
    // A visible box gets no new show event here, so its lines and position stay as they are.
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // Centred in the area that taskbars leave free; without a screen the position is left alone.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
}

void TFAbout::showEvent(QShowEvent* event) {
    // Filled before the base class handles the event; a restore from minimised also passes through
    // here and refills the list.
    FormShow();
    QWidget::showEvent(event);
}

void TFAbout::FormShow() {
    ListBox1->clear();
    const TFirmInfo info = info_();
    ListBox1->addItem(firmwareLine(info));
    if (info.Source == 0) ListBox1->addItem(QString::fromLatin1(info.FileName.c_str()));
    if (!note_.isEmpty()) ListBox1->addItem(note_);
    ListBox1->addItem(QStringLiteral("Loader   v.1.1b EN"));
}

}  // namespace vurn
