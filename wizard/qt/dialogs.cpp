#include "dialogs.h"

#include <QMessageBox>
#include <QWidget>

namespace vurn {

QString displayedText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

namespace {

// Plain text, so that a '<' in a message is never taken for markup, with the
// carriage returns the texts carry drawn as the line breaks they mean.
void setPlainText(QMessageBox& box, const QString& text) {
    box.setTextFormat(Qt::PlainText);
    box.setText(displayedText(text));
}

}  // namespace

void QtDialogs::information(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, QString(), QMessageBox::Ok, parent_);
    setPlainText(box, text);
    box.exec();
    giveBackKeyboard();
}

bool QtDialogs::question(const QString& text, const QString& title, bool defaultNo) {
    QMessageBox box(QMessageBox::Information, title, QString(), QMessageBox::Yes | QMessageBox::No,
                    parent_);
    setPlainText(box, text);
    box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
    const bool yes = box.exec() == QMessageBox::Yes;
    giveBackKeyboard();
    return yes;
}

void QtDialogs::giveBackKeyboard() {
    // Without a window manager to do it (and with some that do not), the
    // keyboard would stay with nothing once the box has gone, and a user
    // without a mouse could go no further.
    if (parent_ && parent_->isVisible()) parent_->activateWindow();
}

}  // namespace vurn
