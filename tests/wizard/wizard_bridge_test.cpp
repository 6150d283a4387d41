// The worker's hand-overs through Qt's event loop, and the serial port closed
// on the GUI thread while its event thread is handing received bytes over.
#include <QtTest>
#include <atomic>
#include <pty.h>
#include <thread>
#include <unistd.h>

#include "URoot.h"
#include "UMemo.h"
#include "async64.h"
#include "qt_gui_thread.h"
#include "window_bridge.h"
#include "files.h"
#include "package_writer.h"
#include "wizard_fakes.h"

using namespace vurn;
using namespace vurn::test;
using namespace vurn::testing;

class WizardBridgeTest : public QObject {
    Q_OBJECT

private slots:
    // The worker calls the bridge from its own thread while this thread serves the form, and the
    // results are compared once the worker has ended.
    void workerCallsRunOnTheGuiThreadInOrderAndWait() {
        QTemporaryDir dir;
        const std::string package = dir.filePath("p.pkg").toStdString();
        writeFile(package, packageBytes({}));
        ScriptedDialogs dialogs;
        FixedPortList ports({"/dev/ttyS0"});
        TForm1 form(dialogs, ports);
        ProgramPackage loaded({"P=" + package}, form.startMessages());
        form.takeStart(loaded.start());
        TForm2 log;
        form.attach(nullptr, nullptr, &log, nullptr);
        form.FormShow();
        form.choosePort("/dev/ttyS0", true);
        QtGuiThread gui(this);
        WindowBridge bridge(gui, form);

        // One answer for each question, in order: yes to the update, no to the ISP programming.
        dialogs.answers = {true, false};
        std::atomic<bool> done{false};
        std::vector<int> stepsSeen;
        std::vector<bool> answers;
        std::string port;
        std::thread worker([&] {
            // Each step is read back at once, which gives the same number only if showStep has
            // taken effect before it returns.
            for (std::uint8_t step : {9, 21, 26}) {
                bridge.showStep(step);
                stepsSeen.push_back(bridge.shownStep());
            }
            for (int i = 0; i < 200; ++i) bridge.addLog("line " + std::to_string(i));
            bridge.showProgress(37);
            answers.push_back(bridge.askYesNo("Update?", "Warning"));
            answers.push_back(bridge.askYesNo("Programming ISP?", "Warning"));
            bridge.setIspPanel("ISP programing .Interrupted. The same program version", PanelColour::Yellow);
            port = bridge.portName();
            done = true;
        });
        // The event loop has to run while the worker waits for this thread. Joining first would
        // leave each waiting for the other.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
        // The vectors and port are plain variables, so they are read only after the join.
        worker.join();

        QCOMPARE(stepsSeen, (std::vector<int>{9, 21, 26}));
        QCOMPARE(answers, (std::vector<bool>{true, false}));
        QCOMPARE(port, std::string("/dev/ttyS0"));
        log.flush();
        const QStringList lines = log.Memo1->toPlainText().split('\n');
        // The window's own first line (the package's signature), then the
        // worker's lines in order.
        QCOMPARE(lines.size(), 201);
        QCOMPARE(lines[0], QString("not signed"));
        for (int i = 0; i < 200; ++i) QCOMPARE(lines[i + 1], QString("line %1").arg(i));
        QCOMPARE(form.Pcmd5_ProgLn->text(), QString("Flash programming 37% completed..."));
        QCOMPARE(form.PanelProgISP->palette().color(QPalette::Window), panelColour(PanelColour::Yellow));
        QCOMPARE(dialogs.shown.size(), std::size_t{3});  // the start message and two questions
        QCOMPARE(dialogs.shown[1].text, QString("Update?"));
        QCOMPARE(dialogs.shown[2].title, QString("Warning"));
    }

    // The test plays the device on one end of a pseudo-terminal and keeps sending while the port
    // on the other end is closed. A deadlock would show as Close never returning.
    void closingThePortWhileBytesArriveDoesNotHang() {
        int master = -1;
        int slave = -1;
        char name[256] = {};
        // openpty fills in the slave's path, which the port opens by name; the descriptor it also
        // returns is not needed.
        QCOMPARE(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        ::close(slave);
        QtGuiThread gui(this);
        TComm64 comm(gui);
        comm.setDeviceName(name);
        comm.setBaudRate(cbr57600);
        std::atomic<int> received{0};
        comm.setOnRxCharSignal([&](CommPort& port, std::int32_t count) {
            char buffer[256];
            // Reads take at most one buffer at a time: a count of 600 goes as 256, 256 and 88. A
            // read that gives nothing ends the loop, which would otherwise spin with count
            // unchanged.
            while (count > 0) {
                const std::int32_t n = port.Read(buffer, std::min<std::int32_t>(count, sizeof buffer));
                if (n <= 0) break;
                received += n;
                count -= n;
            }
        });
        QVERIFY(comm.Open());
        std::atomic<bool> stop{false};
        std::thread device([&] {
            const std::string burst(64, 'x');
            while (!stop) {
                if (::write(master, burst.data(), burst.size()) < 0) usleep(1000);
                usleep(500);
            }
        });
        // Fifteen bursts of 64 make only 960 bytes, so at least sixteen have been sent by then and
        // Close meets a port in use.
        QTRY_VERIFY_WITH_TIMEOUT(received.load() > 1000, 30000);
        // Give the event thread time to be in the middle of a hand-over.
        QTest::qWait(50);
        // Close runs on the very thread that the hand-over needs, so waiting for the event thread
        // without serving it would hang both.
        comm.Close();
        QVERIFY(!comm.IsOpen());
        stop = true;
        // The writer must have ended before master is closed, or it could write to a closed or
        // reused descriptor.
        device.join();
        ::close(master);
    }
};

QTEST_MAIN(WizardBridgeTest)
#include "wizard_bridge_test.moc"
