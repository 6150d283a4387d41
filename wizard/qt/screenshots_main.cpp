// Takes the README's pictures of the wizard window: the window of the program
// itself, taken offscreen at the steps a technician sees most.
//
//   QT_QPA_PLATFORM=offscreen flashvurn480-screenshots OUTDIR [P=package]
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "UAbout.h"
#include "UMemo.h"
#include "URoot.h"
#include "dialogs.h"
#include "serial_ports.h"

namespace {

// Nobody is there to answer: every box is taken as read.
class Unattended : public vurn::Dialogs {
public:
    void information(const QString&, const QString&) override {}
    bool question(const QString&, const QString&, bool) override { return true; }
};

// The demo's port, so the pictures do not depend on the machine's ports.
class DemoPorts : public vurn::SerialPortList {
public:
    std::vector<vurn::SerialPortInfo> readSerialPorts() override { return {{"/dev/ttyS0", {}}, {"/dev/ttyUSB0", {}}}; }
};

bool save(QWidget& widget, const QDir& dir, const char* name) {
    QApplication::processEvents();
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [P=package]\n", argv[0]);
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);

    Unattended dialogs;
    DemoPorts ports;
    vurn::TForm1 form(dialogs, ports);
    const vurn::ProgramPackage package(args, form.startMessages());
    form.takeStart(package.start());
    if (form.quitRequested()) {
        std::fprintf(stderr, "the firmware package did not load\n");
        return 1;
    }
    vurn::TForm2 log;
    vurn::TFAbout about([&package] { return package.firmware().GetInfo(); });
    form.attach(nullptr, nullptr, &log, &about);
    form.show();
    form.FormShow();
    bool ok = save(form, dir, "step04-connect.png");

    // The port the user picked, then the run as the worker shows it.
    form.BitDalejClick();
    form.choosePort("/dev/ttyUSB0", true);
    for (std::uint8_t step : {7, 9, 21, 22, 26, 27}) form.showStep(step);
    // Written once the box is disabled: a text left in the focused box
    // would be taken as a choice, and tested, when the focus moves on.
    form.ComboBox1->setEditText(QStringLiteral("/dev/ttyUSB0"));
    form.showProgress(45);
    form.StatusTime->setText(QStringLiteral("00:00:38"));
    ok = save(form, dir, "step27-programming.png") && ok;

    form.showProgress(100);
    for (std::uint8_t step : {30, 33, 36}) form.showStep(step);
    form.setIspPanel("ISP programing .ISP programming completed", vurn::PanelColour::Lime);
    form.showStep(39);
    form.StatusTime->setText(QStringLiteral("00:01:12"));
    ok = save(form, dir, "step39-done.png") && ok;

    about.showAbout();
    ok = save(about, dir, "about.png") && ok;
    return ok ? 0 : 1;
}
