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

    QListWidget* ListBox1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<TFirmInfo()> info_;
};

// The identity line: "Firmware v.<version>  <date><suffix>".
QString firmwareLine(const TFirmInfo& info);

}  // namespace vurn
