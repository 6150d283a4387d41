#pragma once
// The About box: the loaded package's identity and the loader's version.
#include <QListWidget>
#include <QWidget>
#include <functional>

#include "package.h"

namespace vurn {

class TFAbout : public QWidget {
public:
    explicit TFAbout(std::function<TFirmInfo()> info, QWidget* parent = nullptr);

    // Shows the box, or only raises it when it is already visible.
    void showAbout();
    // Refills the list from the package identity.
    void FormShow();
    // A line shown under the identity, e.g. why the built-in package is in
    // use; empty for none.
    void setNote(const QString& note) { note_ = note; }
    // The window that gets the keyboard back when the box closes.
    void setOpener(QWidget* opener) { opener_ = opener; }

    QListWidget* ListBox1;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::function<TFirmInfo()> info_;
    QString note_;
    QWidget* opener_ = nullptr;
};

// A date in the user's short date format.
std::string localShortDate(const DateTime& date);

}  // namespace vurn
