// A whole update through the wizard window against the simulated module: the
// program's own objects, the real serial port and ISP tool, and message boxes
// answered by the test.
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "fingerprint_text.h"
#include "files.h"
#include "package_writer.h"
#include "simulator.h"
#include "system_crypto.h"
#include "wizard_fakes.h"
#include "wizard_program.h"

using namespace vurn;
using namespace vurn::test;
using namespace vurn::testing;

class WizardRunTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<Simulator> sim_;
    QString port_;

    // Starts the simulated module with `extra` options on a link in the
    // test's folder.
    bool startSimulator(const QStringList& extra) {
        const QString link = dir_.filePath("vurn480");
        std::vector<std::string> options = {"--link", link.toStdString(), "--flash-out",
                                            dir_.filePath("flash.hex").toStdString()};
        for (const QString& option : extra) options.push_back(option.toStdString());
        sim_ = std::make_unique<Simulator>(options);
        port_ = link;
        return !sim_->slave().empty();
    }
    QByteArray simError() const { return sim_ ? QByteArray::fromStdString(sim_->startError()) : "no simulator"; }

    void stopSimulator() {
        if (!sim_) return;
        sim_->stop();
        sim_->wait(std::chrono::seconds(10));
        sim_.reset();
    }

    static QStringList lines(TForm2& log) {
        log.flush();
        return log.Memo1->toPlainText().split('\n');
    }

    // What the run showed, for a failure message.
    static QString describe(const std::vector<int>& steps, TForm2& log) {
        QStringList shown;
        for (int step : steps) shown << QString::number(step);
        const QStringList all = lines(log);
        return "steps " + shown.join(' ') + "; last log lines:\n" + all.mid(std::max(0, int(all.size()) - 12)).join('\n');
    }

    // Serves the event loop, as the program does, until the window shows one
    // of `ends` (or `timeoutMs` passes); records every step shown meanwhile.
    // Qt Test's own waits sleep between event batches, which would slow every
    // hand-over of the worker down.
    int runUntil(TForm1& form, std::initializer_list<int> ends, int timeoutMs, std::vector<int>& shownSteps,
                 int* lastProgress = nullptr) {
        QEventLoop loop;
        QTimer watch;
        // A step may stay on screen for less than a sampling interval, so
        // every shown step is recorded as it is shown.
        form.setOnStepShown([&shownSteps](std::uint8_t step) {
            if (shownSteps.empty() || shownSteps.back() != step) shownSteps.push_back(step);
        });
        auto look = [&] {
            const int step = form.shownStep();
            if (shownSteps.empty() || shownSteps.back() != step) shownSteps.push_back(step);
            if (lastProgress) *lastProgress = form.Progres->value();
            if (std::find(ends.begin(), ends.end(), step) != ends.end()) loop.quit();
        };
        connect(&watch, &QTimer::timeout, this, look);
        watch.start(2);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        form.setOnStepShown({});
        return form.shownStep();
    }

    std::string smallPackage(int lines) {
        PackageSpec spec;
        spec.dataLines = lines;
        const std::string package = dir_.filePath("p.pkg").toStdString();
        writeFile(package, packageBytes(spec));
        return package;
    }

private slots:
    void init() { QVERIFY(dir_.isValid()); }
    void cleanup() { stopSimulator(); }

    void wholeUpdateEndsAtStepThirtyNine() {
        // Device 1.20 against package 1.25: newer, and no events to remove, so
        // the run goes on to the ISP stage.
        QVERIFY2(startSimulator({"--app-version", "120010109"}),
                 simError().constData());
        ScriptedDialogs dialogs;
        FixedPortList ports;
        std::vector<int> shownSteps;
        int lastProgress = -1;
        dialogs.answers = {true};  // programming confirmed
        {
            WizardProgram program({"P=" + smallPackage(60), "C=" + port_.toStdString()}, dialogs, ports,
                                  this, systemClock());
            QVERIFY(!program.quitRequested());
            program.start();
            TForm1& form = *program.Form1;
            QCOMPARE(form.portName(), port_.toStdString());
            QCOMPARE(int(form.portOpenable()), 1);
            form.BitDalejClick();
            form.BitDalejClick();
            QCOMPARE(int(form.shownStep()), 7);
            runUntil(form, {39, 2}, 400000, shownSteps, &lastProgress);
            QVERIFY2(form.shownStep() == 39, qPrintable(describe(shownSteps, *program.Form2)));

            QCOMPARE(form.PanelProgISP->text(), QString("ISP programing .ISP programming completed"));
            QCOMPARE(form.PanelProgISP->palette().color(QPalette::Window), panelColour(PanelColour::Lime));
            QCOMPARE(form.Pcmd6->palette().color(QPalette::Window), panelColour(PanelColour::Lime));
            QCOMPARE(form.Pcmd5_ProgLn->text(), QString("Flash programming 100% completed..."));
            QCOMPARE(lastProgress, 100);
            QCOMPARE(form.BitBreak->text(), QString("Start again"));

            const QStringList log = lines(*program.Form2);
            QVERIFY(log.contains("startProc(): Start process"));
            QVERIFY(log.contains("czytajWersjeBoota(): Ask about version "));
            QVERIFY(log.filter(QRegularExpression("^TX:")).size() > 10);
            QVERIFY(log.filter(QRegularExpression("^RX:")).size() > 10);
            QVERIFY(log.filter(QRegularExpression("RC_VURNH\\.exe$")).size() == 1);
        }
        // The confirmation was asked once, with the engine's question.
        int questions = 0;
        for (const Shown& box : dialogs.shown) questions += box.question ? 1 : 0;
        QCOMPARE(questions, 1);
        for (int step : {9, 21, 26, 39}) QVERIFY2(std::count(shownSteps.begin(), shownSteps.end(), step) >= 1,
                                                  qPrintable(QString("step %1 never shown").arg(step)));
        QVERIFY(std::find(shownSteps.begin(), shownSteps.end(), 2) == shownSteps.end());
    }

    // A failure ends on the red error step with its reason under the panels
    // and in the log, never on the lime last step.
    void failureShowsItsReason_data() {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("reasonPart");
        QTest::addColumn<QString>("redPanelText");
        QTest::newRow("line hangs up") << QStringList{"--fault", "hangup:5"}
                                       << "The serial line hung up at step 27"
                                       << "Error !  Flash programming";
        QTest::newRow("ISP tool gets no answer") << QStringList{"--isp-outcome", "no-communication"}
                                                 << "The ISP tool got no answer from the module"
                                                 << "ISP programing .Lack of communication with the device";
    }

    void failureShowsItsReason() {
        QFETCH(QStringList, simOptions);
        QFETCH(QString, reasonPart);
        QFETCH(QString, redPanelText);
        QVERIFY2(startSimulator(QStringList{"--app-version", "120010109"} + simOptions),
                 simError().constData());
        ScriptedDialogs dialogs;
        FixedPortList ports;
        std::vector<int> shownSteps;
        dialogs.answers = {true};
        WizardProgram program({"P=" + smallPackage(30), "C=" + port_.toStdString()}, dialogs, ports, this,
                              systemClock());
        QVERIFY(!program.quitRequested());
        program.start();
        TForm1& form = *program.Form1;
        form.BitDalejClick();
        form.BitDalejClick();
        runUntil(form, {39, 2}, 120000, shownSteps);
        // The ISP stage shows its panel after the error step; let it land.
        QTest::qWait(200);
        QVERIFY2(form.shownStep() == 2, qPrintable(describe(shownSteps, *program.Form2)));
        QVERIFY(std::find(shownSteps.begin(), shownSteps.end(), 39) == shownSteps.end());
        QVERIFY2(form.StatusReason->text().contains(reasonPart), qPrintable(form.StatusReason->text()));
        QVERIFY(!form.StatusReason->isHidden());
        QVERIFY(lines(*program.Form2).contains("! " + form.StatusReason->text()));
        QLabel* red = form.lastLitPanel();
        QVERIFY(red);
        QCOMPARE(red->text(), redPanelText);
        QCOMPARE(red->palette().color(QPalette::Window), panelColour(PanelColour::Red));
    }

    // A module at 1.00 gets its events removed, and the run rests there; one
    // Next then runs the ISP stage the run left out, as the window says.
    void eventsRemovedThenNextRunsTheIspStage() {
        QVERIFY2(startSimulator({"--app-version", "100010109"}),
                 simError().constData());
        ScriptedDialogs dialogs;
        FixedPortList ports;
        std::vector<int> shownSteps;
        WizardProgram program({"P=" + smallPackage(20), "C=" + port_.toStdString()}, dialogs, ports, this,
                              systemClock());
        QVERIFY(!program.quitRequested());
        program.start();
        TForm1& form = *program.Form1;
        dialogs.answers = {true};  // programming confirmed, events to be removed
        form.BitDalejClick();
        form.BitDalejClick();
        const int rested = runUntil(form, {33, 2, 39}, 400000, shownSteps);
        QVERIFY2(rested == 33, qPrintable(describe(shownSteps, *program.Form2)));
        QCOMPARE(dialogs.shown.back().text, QString("Events removed"));
        QVERIFY(form.BitDalej->isEnabled());
        QCOMPARE(form.StatusReason->text(), QString("Press Next to run the ISP stage (ISP programing)."));
        form.BitDalejClick();
        QCOMPARE(int(form.shownStep()), 36);
        const int end = runUntil(form, {39, 2}, 400000, shownSteps);
        QVERIFY2(end == 39, qPrintable(describe(shownSteps, *program.Form2)));
        QCOMPARE(form.PanelProgISP->text(), QString("ISP programing .ISP programming completed"));
        QVERIFY(std::find(shownSteps.begin(), shownSteps.end(), 32) != shownSteps.end());
        QCOMPARE(lines(*program.Form2).filter(QRegularExpression("RC_VURNH\\.exe$")).size(), 1);
        // And Start again leads to a new run.
        form.BitBreakClick();
        QCOMPARE(int(form.shownStep()), 4);
    }

    void missingPackageFileFallsBackVisibly() {
        ScriptedDialogs dialogs;
        FixedPortList ports;
        const std::string missing = dir_.filePath("absent.pkg").toStdString();
        WizardProgram program({"P=" + missing}, dialogs, ports, this, systemClock());
        QVERIFY(!program.quitRequested());
        program.start();
        const QString note = QString::fromStdString("P=" + missing + ": no such file; the built-in package is in use");
        QVERIFY(lines(*program.Form2).contains(note));
        // Said before the module can be touched: a box after the start
        // message, and the status text while the port is chosen.
        const QString warning = QString::fromStdString(
            "P=" + missing + ": no such file. The built-in package v." + program.Form1->firmInfo.Version);
        QCOMPARE(int(dialogs.shown.size()), 2);
        QVERIFY2(dialogs.shown[1].text.startsWith(warning), qPrintable(dialogs.shown[1].text));
        QVERIFY(dialogs.shown[1].text.contains("will be programmed instead"));
        QCOMPARE(int(program.Form1->shownStep()), 4);
        QCOMPARE(program.Form1->StatusReason->text(), dialogs.shown[1].text);
        program.FAbout->showAbout();
        QCOMPARE(program.FAbout->ListBox1->count(), 4);
        QVERIFY(program.FAbout->ListBox1->item(0)->text().endsWith(" (Memory)"));
        QCOMPARE(program.FAbout->ListBox1->item(1)->text(), note);
    }

    // The user aborts while lines are programmed; Start again and a second
    // run on the same port then update the module to the end. The site's
    // records file gets a record of each run, and the log each record's id.
    void abortThenSecondRunCompletes() {
        QVERIFY2(startSimulator({"--app-version", "120010109", "--pace", "57600"}),
                 simError().constData());
        const QString records = dir_.filePath("records.jsonl");
        QDir(dir_.path()).mkpath("config/flashvurn480");
        writeFile(dir_.filePath("config/flashvurn480/records.conf").toStdString(),
                  "file = " + records.toStdString() + "\nstation = qt bench\n");
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        const auto restore = qScopeGuard([&] {
            if (config.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
            else qputenv("XDG_CONFIG_HOME", config);
        });
        ScriptedDialogs dialogs;
        FixedPortList ports;
        std::vector<int> shownSteps;
        const std::string package = smallPackage(400);
        WizardProgram program({"P=" + package, "C=" + port_.toStdString()}, dialogs, ports, this,
                              systemClock());
        QVERIFY(!program.quitRequested());
        program.start();
        TForm1& form = *program.Form1;
        dialogs.answers = {true};  // programming confirmed
        form.BitDalejClick();
        form.BitDalejClick();
        QCOMPARE(runUntil(form, {27, 2, 39}, 120000, shownSteps), 27);
        QTest::qWait(300);

        dialogs.answers = {true};  // "Are you sure to terminate programming ?"
        form.BitBreakClick();
        QCOMPARE(int(form.shownStep()), 1);
        QCOMPARE(form.Pcmd5_ProgLn->palette().color(QPalette::Window), panelColour(PanelColour::Yellow));
        QVERIFY(form.Pcmd5_ProgLn->text().startsWith("Interrupted ! Flash programming"));
        QVERIFY(lines(*program.Form2).contains("breakProc(): Start procesu"));
        // The aborted worker ends at its next poll and must not show anything more.
        QCOMPARE(runUntil(form, {2, 9, 39}, 1500, shownSteps), 1);

        form.BitBreakClick();
        QCOMPARE(int(form.shownStep()), 4);
        QCOMPARE(form.portName(), port_.toStdString());  // chosen again from C=
        dialogs.answers = {true};
        form.BitDalejClick();
        form.BitDalejClick();
        const int end = runUntil(form, {39, 2}, 400000, shownSteps);
        QVERIFY2(end == 39, qPrintable(describe(shownSteps, *program.Form2)));
        QCOMPARE(form.PanelProgISP->text(), QString("ISP programing .ISP programming completed"));

        // The record is kept as the worker leaves; the window shows 39 a moment before.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(readFile(records.toStdString())).count('\n'), 2, 5000);
        const QStringList kept = QString::fromStdString(readFile(records.toStdString())).split('\n', Qt::SkipEmptyParts);
        const int codes[] = {8, 0};
        for (int i = 0; i < 2; ++i) {
            const auto r = nlohmann::json::parse(kept[i].toStdString());
            QCOMPARE(r["code"].get<int>(), codes[i]);
            QCOMPARE(r["front_end"].get<std::string>(), std::string("wizard"));
            QCOMPARE(r["station"].get<std::string>(), std::string("qt bench"));
            QCOMPARE(r["port"].get<std::string>(), port_.toStdString());
            QCOMPARE(r["package_file"].get<std::string>(), std::string("p.pkg"));
            QCOMPARE(r["package_sha256"].get<std::string>(), fingerprintText(sha256Digest(readFile(package))));
            QVERIFY(r["module_id"].is_null());
            QVERIFY(r["package_missing"].is_null());
            const QString id = QString::fromStdString(r["record_id"].get<std::string>());
            QCOMPARE(id.size(), 36);
            // The log is told just after the file is written.
            QTRY_VERIFY2_WITH_TIMEOUT(!lines(*program.Form2).filter("Record " + id + ": ").isEmpty(), qPrintable(id),
                                      5000);
        }
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    WizardRunTest test;
    // A whole run with the ISP tool's waits can take longer than Qt Test's
    // default limit for one function.
    qputenv("QTEST_FUNCTION_TIMEOUT", "900000");
    return QTest::qExec(&test, argc, argv);
}
#include "wizard_run_test.moc"
