/*
 * Builds a message box for each call and blocks in exec() until the user answers.
 */
#include "dialogs.h"

#include <QMessageBox>

namespace vurn {

void QtDialogs::information(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent_);
    box.exec();
}

bool QtDialogs::question(const QString& text, const QString& title, bool defaultNo) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Yes | QMessageBox::No,
                    parent_);
    box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
    // Esc gives No whichever button is the default, as No is the only rejecting button.
    return box.exec() == QMessageBox::Yes;
}

}  // namespace vurn
