// The wizard program: creates the window, the log, the data module and the
// About box in that order, then runs until the window is closed.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTimer>

#include <iostream>

#include "clock.h"
#include "tool_version.h"
#include "wizard_program.h"

int main(int argc, char** argv) {
    // Answered before Qt starts, so it works without a display.
    if (vurn::printVersionIfAsked(std::vector<std::string>(argv + 1, argv + argc), "flashvurn480", std::cout)) return 0;
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QIcon icon;
    for (const QString& size : QDir(":/icons").entryList()) icon.addFile(":/icons/" + size + "/flashvurn480.png");
    app.setWindowIcon(icon);
    app.setDesktopFileName("flashvurn480");  // the desktop entry, for the taskbar
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    vurn::QtDialogs dialogs;
    const auto ports = vurn::systemSerialPortList();
    vurn::WizardProgram program(args, dialogs, *ports, &app, vurn::systemClock());
    if (program.quitRequested()) return 1;
    dialogs.setParent(program.Form1.get());
    program.Form1->setOnClosed([&app] { app.quit(); });
    // The start message is modal, so it is shown from the running loop.
    QTimer::singleShot(0, [&program] { program.start(); });
    return app.exec();
}
