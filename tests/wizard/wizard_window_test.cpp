// The wizard window driven as the user and the worker drive it, with message
// boxes answered by the test.
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "UAbout.h"
#include "UMemo.h"
#include "URoot.h"
#include "dialogs.h"
#include "fake_port.h"
#include "fake_run_control.h"
#include "files.h"
#include "package_writer.h"
#include "wizard_fakes.h"
#include "window_layout.h"
#include "step_texts.h"
#include "tool_version.h"
#include <QAccessible>
#include <QApplication>

using namespace vurn;
using namespace vurn::test;
using namespace vurn::testing;

namespace {

// Test harness that owns one wizard window and the fakes it talks to. Member order matters:
// members are destroyed from last to first, so the log window, the package and then the form go
// before the engine, port, port list and dialogs that the form was given by reference or pointer.
// A test builds a Rig, calls create() or a helper that does, and then drives the form directly.
struct Rig {
    // No port chosen yet; a failed open reports a port that is not there.
    Rig() {
        comm.setDeviceName("");
        comm.openError = "No such file or directory";
        comm.openFailure = serialio::OpenFailure::Absent;
    }

    ScriptedDialogs dialogs;
    // Given out of order on purpose. The port box lists them as /dev/ttyACM0, /dev/ttyS0,
    // /dev/ttyS1, /dev/ttyS10, so in the tests activated(0) means ttyACM0, activated(1) means
    // ttyS0 and activated(2) means ttyS1. Adding a name that sorts earlier would shift these
    // indexes.
    FixedPortList ports{{"/dev/ttyS10", "/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyS0"}};
    FakePort comm;
    FakeRunControl engine;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<ProgramPackage> package;
    std::unique_ptr<TForm2> log;
    bool closed = false;

    // Follows the start-up order the form needs: build the form, load the package using the form's
    // own message sink, hand the result to takeStart(), then attach port, engine and log. The old
    // package is dropped first because it was built from the old form's messages. FormShow() is
    // left to the caller, so a start that asks to quit can be examined before the window reaches
    // step 4.
    void create(const std::vector<std::string>& args) {
        package.reset();
        form = std::make_unique<TForm1>(dialogs, ports);
        package = std::make_unique<ProgramPackage>(args, form->startMessages());
        form->takeStart(package->start());
        log = std::make_unique<TForm2>();
        // There is no About box here. keysDriveTheWizard attaches again with a real one.
        form->attach(&comm, &engine, log.get(), nullptr);
        // The callback keeps a pointer to this Rig, so the Rig has to stay where it is while the
        // form lives.
        form->setOnClosed([this] { closed = true; });
    }
    // Flushes first because the log window holds lines back and writes them in batches; without it
    // a test could read a memo that lags behind. Needs create() to have run. An empty memo gives a
    // list of one empty string, not an empty list.
    QStringList logLines() const {
        log->flush();
        return log->Memo1->toPlainText().split('\n');
    }
    // Reads the background from the palette, so it works on a window that has never been shown or
    // painted.
    QColor colour(QLabel* panel) const { return panel->palette().color(QPalette::Window); }
};

QColor grey() { return panelColour(PanelColour::Grey); }
QColor lime() { return panelColour(PanelColour::Lime); }
QColor yellow() { return panelColour(PanelColour::Yellow); }
QColor red() { return panelColour(PanelColour::Red); }

// The order is a contract: showStepPaintsTheModel pairs entry i with kPanelsTopDown[i] and also
// indexes this list with the model's last lit panel. Reordering or inserting a panel here has to
// match both.
std::vector<QLabel*> allPanels(TForm1& f) {
    return {f.P_PolaczRS,      f.P_WybierzCom, f.Pcmd5,        f.Pcmd5_Ident, f.Pcmd5_MemCLR,
            f.Pcmd5_MemCLR_OK, f.Pcmd5_ProgLn, f.PanelProgISP, f.Pcmd6};
}

// Compared character for character with what the form passes to its dialogs, spelling and carriage
// return included. Turning the carriage return into a line break is the job of the real message
// boxes and is tested in messageBoxLineBreaks.
const QString kAbortQuestion = QStringLiteral(
    "Are you sure to terminate programming ?\rTermintation of programming will make the device unusable !");

}  // namespace

// Qt Test runs each private slot as a test, and a slot named like a test plus _data supplies its
// rows. Apart from the package files written by initTestCase, tests share no state: each builds
// its own Rig or dialogs. The form's slots are mostly called directly, which keeps the tests
// independent of timers and window focus; tests of visibility, focus or layout show the window
// first.
class WizardWindowTest : public QObject {
    Q_OBJECT

private:
    // Removed together with its files when the test object is destroyed, so the paths below are
    // good for the whole run.
    QTemporaryDir dir_;
    std::string good_, good2_, bad_, otherType_;

    // Only forms the path; the file exists once initTestCase has written it.
    std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }

    // A window shown and at step 4, with a good package.
    void started(Rig& rig, std::vector<std::string> extra = {}) {
        // The good package goes in front, so extra arguments come later on the command line:
        // {"C=/dev/pts/7"} becomes {"P=<good>", "C=/dev/pts/7"}. An extra P= could therefore
        // override it, because a later readable package wins.
        extra.insert(extra.begin(), "P=" + good_);
        rig.create(extra);
        // On failure QVERIFY leaves this helper, not the test that called it. The test is still
        // marked as failed, but its remaining lines run.
        QVERIFY(!rig.form->quitRequested());
        // Called directly, without showing the window. It brings up the greeting box, so after
        // this call the dialogs already hold one entry; tests count from there.
        rig.form->FormShow();
    }

    // Walks a fresh window to the engine's side of a run (step 7, port chosen).
    void startedRun(Rig& rig) {
        started(rig);
        rig.form->BitDalejClick();
        // Emitting the signal stands for the user picking the first entry, /dev/ttyACM0. It tells
        // the form about the choice without moving the box's own current index.
        emit rig.form->ComboBox1->activated(0);
        // Next at step 6 finds the port already tested as openable, so it asks the engine to start
        // and goes on to step 7. The engine's call list then holds one "startProc", which tests
        // clear when they want to see later calls alone.
        rig.form->BitDalejClick();
        QCOMPARE(rig.form->shownStep(), 7);
    }

private slots:
    // Runs once before the other tests and writes four packages that differ in one respect each,
    // so that a start-up result can be traced to that one difference.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        good_ = path("good.pkg");
        good2_ = path("second.pkg");
        bad_ = path("bad.pkg");
        otherType_ = path("other.pkg");
        // A default specification yields version 1.25, the number that the window title and the
        // start-up rows expect.
        writeFile(good_, packageBytes({}));
        PackageSpec second;
        second.version = "2.0";
        writeFile(good2_, packageBytes(second));
        PackageSpec spoiled;
        spoiled.spoilHeaderCheck = true;
        writeFile(bad_, packageBytes(spoiled));
        PackageSpec other;
        other.deviceType = "0E";
        writeFile(otherType_, packageBytes(other));
    }

    // Rows pin how the arguments are read: the prefix is matched in either case, a later readable
    // P= replaces an earlier one, and a file that is missing leaves the earlier one in place. A
    // start that quits has an empty version, which startUp does not compare.
    void startUp_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("version");
        // %G, %S, %B, %T: the good, second good, bad-header and other-type files.
        QTest::newRow("file package") << QStringList{"P=%G"} << false << "" << "1.25";
        QTest::newRow("lower-case prefix") << QStringList{"p=%G"} << false << "" << "1.25";
        QTest::newRow("second P= wins") << QStringList{"P=%G", "P=%S"} << false << "" << "2.0";
        QTest::newRow("missing file after a good one") << QStringList{"P=%G", "P=/nonexistent/x.pkg"}
                                                       << false << "" << "1.25";
        // A lone "P", an empty string, an unknown word and a "C=" without a value are all passed
        // over without a message, and the package that follows them still loads.
        QTest::newRow("short and unknown arguments") << QStringList{"P", "", "xyz", "C=", "P=%G"}
                                                     << false << "" << "1.25";
        QTest::newRow("bad header") << QStringList{"P=%B"} << true
                                    << "Selected file is not valid for" << "";
        // A package for another device type ends the start just as a bad header does, but
        // silently: the message column is empty, so startUp requires that no box was shown.
        QTest::newRow("other device type, no message") << QStringList{"P=%T"} << true << "" << "";
    }

    void startUp() {
        QFETCH(QStringList, args);
        QFETCH(bool, quits);
        QFETCH(QString, message);
        QFETCH(QString, version);
        std::vector<std::string> argv;
        // Each argument is copied because the marks are replaced in place. The marks are needed
        // because the temporary directory's name is known only at run time.
        for (QString arg : args) {
            arg.replace("%G", QString::fromStdString(good_)).replace("%S", QString::fromStdString(good2_));
            arg.replace("%B", QString::fromStdString(bad_)).replace("%T", QString::fromStdString(otherType_));
            argv.push_back(arg.toStdString());
        }
        Rig rig;
        rig.create(argv);
        QCOMPARE(rig.form->quitRequested(), quits);
        // Holds for starts that quit as well as for those that go on: the window rests at step 3
        // until FormShow() takes it to 4.
        QCOMPARE(rig.form->shownStep(), 3);
        if (message.isEmpty()) {
            QCOMPARE(rig.dialogs.shown.size(), std::size_t{0});
        } else {
            QCOMPARE(rig.dialogs.shown.size(), std::size_t{1});
            // Just the start of the text is fixed, so the rest of the message may be reworded
            // without touching this test.
            QVERIFY(rig.dialogs.shown[0].text.startsWith(message));
        }
        if (!quits) QCOMPARE(QString::fromStdString(rig.form->firmInfo.Version), version);
    }

    // This test program carries no built-in package, so falling back to it is
    // the path of a package that cannot be read: its error text is shown.
    void unreadableBuiltInPackageEndsWithItsError() {
        Rig rig;
        // Neither argument gives a usable file: the first is empty and the second names a missing
        // one. With no good package before them, the start falls back to the built-in one.
        rig.create({"P=", "P=/nonexistent/x.pkg"});
        QVERIFY(rig.form->quitRequested());
        QVERIFY(rig.form->packagePath.empty());
        // The note survives even though the start fails. It quotes the argument that could not be
        // used, and the About box shows such a note as a line of its own.
        QCOMPARE(rig.form->packageNote,
                 std::string("P=/nonexistent/x.pkg: no such file; the built-in package is in use"));
        QCOMPARE(rig.dialogs.shown.size(), std::size_t{1});
        QVERIFY(!rig.dialogs.shown[0].text.isEmpty());
    }

    // Checks everything FormShow() leaves behind when no port was named: greeting, step 4 colours,
    // the sorted port list, and a port box that is disabled and shows "---".
    void formShowStartsAtStepFour() {
        Rig rig;
        // A fifth port, the one with a description, to check that the description becomes the
        // tooltip of its entry.
        rig.ports.ports.push_back({"/dev/ttyUSB0", "FTDI FT232R USB UART, serial A10K1"});
        started(rig);
        QCOMPARE(rig.form->windowTitle(), QString("VURN-480 module firmware update utility v.1.25"));
        QCOMPARE(rig.dialogs.shown.size(), std::size_t{1});
        QCOMPARE(rig.dialogs.shown[0].text, QString("VURN-480 module firmware update utility"));
        QCOMPARE(rig.dialogs.shown[0].title, QString("FlashVurn480"));
        QCOMPARE(rig.form->shownStep(), 4);
        QCOMPARE(rig.colour(rig.form->P_PolaczRS), lime());
        QCOMPARE(rig.form->P_PolaczRS->text(),
                 QString("Connect RS 232 wire to PC port and VURN-480 module"));
        QStringList entries;
        for (int i = 0; i < rig.form->ComboBox1->count(); ++i) entries << rig.form->ComboBox1->itemText(i);
        QCOMPARE(entries, (QStringList{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS10", "/dev/ttyUSB0"}));
        // After sorting, /dev/ttyUSB0 is entry 4. The ports from the Rig have no description, so
        // their tooltip data must be missing altogether and not an empty string, as entry 1 shows.
        QCOMPARE(rig.form->ComboBox1->itemData(4, Qt::ToolTipRole).toString(),
                 QString("FTDI FT232R USB UART, serial A10K1"));
        QVERIFY(!rig.form->ComboBox1->itemData(1, Qt::ToolTipRole).isValid());
        QCOMPARE(rig.form->ComboBox1->currentText(), QString("---"));
        QVERIFY(!rig.form->ComboBox1->isEnabled());
        QVERIFY(rig.form->portName().empty());
    }

    // A port given as C= is added to the list although the system did not report it, is chosen,
    // and is tested during FormShow(). Two presses of Next are then enough to go from 4 through 6
    // to 7, with nothing picked in the box.
    void portFromCommandLineIsListedAndTested() {
        Rig rig;
        started(rig, {"C=/dev/pts/7"});
        QCOMPARE(rig.form->comPort, std::string("/dev/pts/7"));
        QVERIFY(rig.form->ComboBox1->findText("/dev/pts/7") >= 0);
        QCOMPARE(rig.form->ComboBox1->currentText(), QString("/dev/pts/7"));
        QCOMPARE(rig.form->portName(), std::string("/dev/pts/7"));
        QCOMPARE(rig.form->portOpenable(), 1);
        QVERIFY(rig.logLines().contains("Selected COM /dev/pts/7"));
        rig.form->BitDalejClick();
        rig.form->BitDalejClick();
        QCOMPARE(rig.form->shownStep(), 7);
        QCOMPARE(rig.engine.calls, std::vector<std::string>{"startProc"});
        QCOMPARE(rig.form->StatusPort->text(), QString("/dev/pts/7"));
    }

    // What each step shows is the step model's (its own tests hold the
    // table); the window must paint all of it, in every state a walk through
    // the steps leaves behind.
    void showStepPaintsTheModel() {
        // The window is compared with its own model after each step, so this test does not repeat
        // the table of captions and colours. What it can catch is a widget the window forgot to
        // update when moving between two particular steps.
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        const std::vector<QLabel*> widgets = allPanels(f);
        // The order matters, because captions and colours carry over from step to step. It
        // includes 2 twice in a row, codes 0 and 45 that are shown as other steps, jumps
        // backwards, and a second failure after programming, which together produce the stacked
        // prefixes checked at the end.
        const int walk[] = {0, 4, 6, 7, 9, 2, 2, 3, 4, 5, 21, 22, 26, 27, 28, 1, 30, 31, 32,
                            33, 34, 36, 39, 45, 4, 9, 27, 30, 33, 2, 36, 39};
        for (int code : walk) {
            f.showStep(static_cast<std::uint8_t>(code));
            // Gives the programming panel a percentage before steps 1 and 2 put their prefixes in
            // front of it, so the final caption proves that the 40% was kept.
            if (code == 26) f.showProgress(40);
            const StepModel& m = f.model();
            const QString where = QString("after step %1").arg(code);
            // Compared with the model's step and not with the code passed in, since the two differ
            // for 0 and 45.
            QVERIFY2(f.shownStep() == m.shownStep(), qPrintable(where));
            for (std::size_t i = 0; i < kPanelCount; ++i) {
                const PanelView& view = m.panel(kPanelsTopDown[i]);
                QVERIFY2(widgets[i]->text() == QString::fromStdString(view.caption), qPrintable(where));
                QVERIFY2(rig.colour(widgets[i]) == panelColour(view.colour), qPrintable(where));
            }
            // The model may have no lit panel, in which case the window must return null.
            // Otherwise the panel's enum value is used as an index into the list, which relies on
            // the enum having the same order as allPanels().
            QVERIFY2(f.lastLitPanel() ==
                         (m.lastLitPanel() ? widgets[static_cast<std::size_t>(*m.lastLitPanel())] : nullptr),
                     qPrintable(where));
            QVERIFY2(f.BitDalej->isEnabled() == m.next().enabled, qPrintable(where));
            QVERIFY2(f.BitBreak->text() == QString::fromStdString(m.abort().caption), qPrintable(where));
            // The window is never shown in this test, so isVisible() would be false for all its
            // children. isHidden() reports whether the widget itself was hidden, which is what the
            // model decides.
            QVERIFY2(f.BitBreak->isHidden() == !m.abort().shown, qPrintable(where));
            QVERIFY2(f.ComboBox1->isEnabled() == m.portBoxEnabled(), qPrintable(where));
            QVERIFY2(f.Progres->isHidden() == !m.gaugeShown(), qPrintable(where));
            QVERIFY2(f.Progres->value() == m.gaugeValue(), qPrintable(where));
            QVERIFY2(f.Timer1->isActive() == m.clockRunning(), qPrintable(where));
            QVERIFY2(f.StatusMessage->fullText() == QString::fromStdString(m.statusNote()), qPrintable(where));
            QVERIFY2(f.windowIconText() == QString::fromStdString(m.applicationTitle()), qPrintable(where));
        }
        // Prefixes pile up on what each panel last read.
        QCOMPARE(f.Pcmd5_Ident->text(), QString("Error !  Error !  Device identification"));
        QCOMPARE(f.Pcmd5_ProgLn->text(), QString("Error !  Interrupted ! Flash programming 40% completed..."));
    }

    // The step the window was told, as the model keeps it: 0 is 3, 45 is 39.
    void showStepTellsTheWatcherTheStepShown() {
        Rig rig;
        started(rig);
        std::vector<int> told;
        // Set after started(), so the move to step 4 during FormShow() is not recorded. The list
        // is compared right after the calls, which requires the watcher to be told from within
        // showStep() itself.
        rig.form->setOnStepShown([&](std::uint8_t code) { told.push_back(code); });
        for (int code : {0, 9, 45, 2}) rig.form->showStep(static_cast<std::uint8_t>(code));
        QCOMPARE(told, (std::vector<int>{3, 9, 39, 2}));
    }

    // A blink tick at step 2 makes the button bold. Going on to 1 must leave that alone, while a
    // move to 4 has to restore the normal font even if the tick that would have switched it off
    // never came.
    void boldAbortSurvivesOnlyStepsOneAndTwo() {
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        f.showStep(9);
        f.showStep(2);
        f.Timer2Timer();
        QVERIFY(f.BitBreak->font().bold());
        f.showStep(1);
        QVERIFY(f.BitBreak->font().bold());
        f.showStep(4);
        QVERIFY(!f.BitBreak->font().bold());
    }

    // The result has to be put on the panel before step 39 is shown, because 39 keeps whatever
    // colour the panel already has. That is how one final step can stand for both a lime success
    // and a red failure.
    void ispPanelKeepsItsResultUntilStartAgain() {
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        f.showStep(36);
        f.setIspPanel("ISP programing .ISP programming completed", PanelColour::Lime);
        f.showStep(39);
        QCOMPARE(rig.colour(f.PanelProgISP), lime());
        // A later result replaces an earlier one even at step 39, and showing 39 again does not
        // bring the first one back.
        f.setIspPanel("ISP programing .Corrupted program file", PanelColour::Red);
        f.showStep(39);
        QCOMPARE(rig.colour(f.PanelProgISP), red());
        QCOMPARE(f.PanelProgISP->text(), QString("ISP programing .Corrupted program file"));
        // Start again is what clears the panel, both its colour and its caption, so a new run does
        // not open with the old result.
        f.BitBreakClick();
        QCOMPARE(int(f.shownStep()), 4);
        QCOMPARE(rig.colour(f.PanelProgISP), grey());
        QCOMPARE(f.PanelProgISP->text(), QString("ISP programing"));
    }

    // One call to showProgress() feeds three places: the panel's caption, the gauge and the icon
    // title. The rest of the test follows how long each of them keeps the number.
    void progressShowsOnPanelGaugeAndTitle() {
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        f.showStep(26);
        f.showProgress(45);
        QCOMPARE(f.Pcmd5_ProgLn->text(), QString("Flash programming 45% completed..."));
        QCOMPARE(f.Progres->value(), 45);
        QCOMPARE(f.windowIconText(), QString("FlashVurn480 45%"));
        f.showStep(27);
        QCOMPARE(f.Pcmd5_ProgLn->text(), QString("Flash programming 45% completed..."));
        // At step 27 the gauge still moves to 100 but the panel's caption stays at the 45% reached
        // in step 26, as the caption after the failure below confirms.
        f.showProgress(100);
        QCOMPARE(f.Progres->value(), 100);
        f.showStep(2);
        QCOMPARE(f.Pcmd5_ProgLn->text(), QString("Error !  Flash programming 45% completed..."));
        // Start again drops the percentage everywhere: icon title and caption return to their
        // plain form and the gauge is hidden.
        f.BitBreakClick();
        QCOMPARE(f.windowIconText(), QString("FlashVurn480"));
        QCOMPARE(f.Pcmd5_ProgLn->text(), QString("Flash programming"));
        QVERIFY(f.Progres->isHidden());
    }

    // Next at step 6 is a gate with three outcomes, taken in turn: no port chosen, a port that
    // fails to open, and a port that opens. The first two show a box, stay at 6 and leave the
    // engine untouched.
    void nextAtStepSix() {
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        f.BitDalejClick();
        QCOMPARE(int(f.shownStep()), 6);
        f.BitDalejClick();
        QCOMPARE(int(f.shownStep()), 6);
        QCOMPARE(rig.dialogs.shown.back().text, QString("    COM port not selected !  "));
        QCOMPARE(rig.dialogs.shown.back().title, QString("FlashVurn480"));

        rig.comm.openSucceeds = false;
        // Choosing the port makes the first open attempt and the Next below makes the second,
        // which is why two opens are counted further down.
        emit f.ComboBox1->activated(1);
        QCOMPARE(f.portName(), std::string("/dev/ttyS0"));
        QCOMPARE(f.portOpenable(), 0);
        f.BitDalejClick();
        QCOMPARE(int(f.shownStep()), 6);
        QCOMPARE(rig.dialogs.shown.back().text, QString("    Error opening port /dev/ttyS0 !    "));
        QVERIFY(rig.engine.calls.empty());

        // Next tests the port again: once the cause is gone the run starts
        // without the port being chosen anew.
        QCOMPARE(rig.comm.opens, 2);
        rig.comm.openSucceeds = true;
        f.BitDalejClick();
        QCOMPARE(rig.comm.opens, 3);
        QCOMPARE(int(f.shownStep()), 7);
        QCOMPARE(rig.engine.calls, std::vector<std::string>{"startProc"});
        // The reason left by the failed attempts must not stay on display once a run has started.
        QVERIFY(f.StatusReason->isHidden());
    }

    void runThatDoesNotStartShowsAnError() {
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        // The port opens but the engine declines to start, so the failure comes after the gate at
        // step 6 has been passed.
        rig.engine.starts = false;
        f.BitDalejClick();
        emit f.ComboBox1->activated(0);
        f.BitDalejClick();
        QCOMPARE(rig.engine.calls, std::vector<std::string>{"startProc"});
        QCOMPARE(int(f.shownStep()), 2);
        // The failure lands on the starting panel, which shows that step 7 was lit before the
        // window went to 2: step 2 marks the last lit panel.
        QCOMPARE(rig.colour(f.Pcmd5), red());
        QCOMPARE(f.Pcmd5->text(), QString("Error !  Flash programming starting"));
        const QString reason = QString::fromStdString(rig.engine.failureReason);
        QCOMPARE(f.StatusReason->text(), reason);
        QVERIFY(!f.StatusReason->isHidden());
        // The same reason goes to the status line and to the log, where a leading "! " sets
        // failures apart.
        QVERIFY(rig.logLines().contains("! " + reason));
        f.BitBreakClick();
        QCOMPARE(int(f.shownStep()), 4);
        QVERIFY(f.StatusReason->isHidden());
        QCOMPARE(f.StatusReason->text(), QString());
    }

    // The log never claims a port opened that did not; a failure's reason is
    // logged and shown in the window.
    void porttestLogLines_data() {
        using serialio::OpenFailure;
        QTest::addColumn<bool>("opens");
        // Holds an OpenFailure value as an int; the test casts it back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("opens") << true << int(OpenFailure::None) << "";
        // Each kind of failure has its own advice with the port's name filled in. The "opens" row
        // has an empty reason, and the status line must then be hidden as well as empty.
        QTest::newRow("missing") << false << int(OpenFailure::Absent)
                                 << "Port /dev/ttyS1 does not exist: check that the serial adapter is plugged in "
                                    "and choose the port again";
        QTest::newRow("in use") << false << int(OpenFailure::InUse)
                                << "Port /dev/ttyS1 is in use by another program: close that program, then try again";
        QTest::newRow("no permission")
            << false << int(OpenFailure::PermissionDenied)
            << "No permission to open port /dev/ttyS1: add the user to the dialout group (usermod -aG dialout USER), "
               "log in again, then try again";
        QTest::newRow("not serial") << false << int(OpenFailure::NotSerial)
                                    << "/dev/ttyS1 is not a serial port: choose the port the module is wired to";
    }

    void porttestLogLines() {
        QFETCH(bool, opens);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        Rig rig;
        started(rig);
        rig.comm.openSucceeds = opens;
        rig.comm.openFailure = static_cast<serialio::OpenFailure>(kind);
        rig.form->BitDalejClick();
        // Entry 2 of the sorted list is /dev/ttyS1, the name in all the expected texts.
        emit rig.form->ComboBox1->activated(2);
        // The log opens with the package's signature line.
        const QStringList lines = opens ? QStringList{"not signed", "Selected COM /dev/ttyS1", "Opened COM /dev/ttyS1"}
                                        : QStringList{"not signed", "Selected COM /dev/ttyS1",
                                                      "! Bad open COM /dev/ttyS1", "! " + reason};
        QCOMPARE(rig.logLines(), lines);
        QCOMPARE(rig.form->StatusReason->text(), reason);
        QCOMPARE(rig.form->StatusReason->isHidden(), opens);
        QCOMPARE(rig.comm.DeviceName(), std::string("/dev/ttyS1"));
        // Choosing a port opens it once. The next check needs it closed again even after success,
        // because choosing is just a test and must not keep hold of the port.
        QCOMPARE(rig.comm.opens, 1);
        QVERIFY(!rig.comm.IsOpen());
        QCOMPARE(int(rig.form->portOpenable()), opens ? 1 : 0);
    }

    void typedPort_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("said");
        // The first two rows show that Enter is optional: Next takes a typed name that has not
        // been taken yet. Both end with one test of the port and a started run.
        QTest::newRow("path, Enter, Next") << "/dev/pts/9" << true << "/dev/pts/9" << true << 7 << "";
        QTest::newRow("path, Next without Enter") << "/dev/pts/9" << false << "/dev/pts/9" << true << 7 << "";
        // Typed text is matched to the list without regard to case, and the listed spelling wins:
        // "/dev/ttys0" becomes "/dev/ttyS0", which matters because device paths are
        // case-sensitive.
        QTest::newRow("listed entry in other case, Enter")
            << "/dev/ttys0" << true << "/dev/ttyS0" << true << 7 << "";
        QTest::newRow("port that fails, Enter")
            << "/dev/nothing" << true << "/dev/nothing" << false << 6 << "    Error opening port /dev/nothing !    ";
        // Blanks count as no port. Nothing is opened, and Next answers as it does when the box was
        // never touched.
        QTest::newRow("blanks only") << "   " << true << "" << true << 6 << "    COM port not selected !  ";
    }

    void typedPort() {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(QString, port);
        QFETCH(bool, opens);
        QFETCH(int, step);
        QFETCH(QString, said);
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        f.BitDalejClick();
        emit f.ComboBox1->activated(0);  // a port chosen first is forgotten by typing
        rig.comm.openSucceeds = opens;
        // Taken after the choice above has logged its own test, so that the lines counted later
        // come from the typed name alone.
        const int linesBefore = int(rig.logLines().size());
        // Clearing and typing must forget the earlier port at once. If it were kept until Enter,
        // Next could start a run on a port whose name is no longer in the box.
        f.ComboBox1->lineEdit()->clear();
        QTest::keyClicks(f.ComboBox1->lineEdit(), typed);
        QVERIFY(f.portName().empty());
        QCOMPARE(int(rig.logLines().size()), linesBefore);  // no test per keystroke
        if (enter) QTest::keyClick(f.ComboBox1->lineEdit(), Qt::Key_Return);
        f.BitDalejClick();
        QCOMPARE(QString::fromStdString(f.portName()), port);
        QCOMPARE(int(f.shownStep()), step);
        // Looks only at lines added since typing began. There is one "Selected COM" line for each
        // test of the port, so counting them counts the tests.
        const QStringList tested = rig.logLines().mid(linesBefore).filter(QRegularExpression("^Selected COM"));
        // A port that failed its test is tested again by Next.
        const int tests = port.isEmpty() ? 0 : (opens ? 1 : 2);
        // A port that opens is tested once, by Enter or else by Next. One that fails is tested by
        // Enter and again by Next, giving two lines. Blanks give none, and the expected list is
        // then empty.
        QCOMPARE(tested, QStringList(tests, "Selected COM " + port));
        // One box means just the greeting from FormShow(): the way to step 7 must not raise any
        // other.
        if (said.isEmpty()) QCOMPARE(rig.dialogs.shown.size(), std::size_t{1});
        else QCOMPARE(rig.dialogs.shown.back().text, said);
        QCOMPARE(rig.engine.calls, step == 7 ? std::vector<std::string>{"startProc"} : std::vector<std::string>{});
    }

    // An adapter may be plugged in while the window is open, so opening the box reads the port
    // list again. That must not disturb the port already chosen.
    void portListIsReadAgainWhenTheBoxOpens() {
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        f.BitDalejClick();
        f.show();
        // The signal alone does not move the box, so its index is set as well. Without it the text
        // check after the refresh would not be testing the chosen entry.
        f.ComboBox1->setCurrentIndex(1);
        emit f.ComboBox1->activated(1);
        QCOMPARE(f.portName(), std::string("/dev/ttyS0"));
        // Appears after the first reading, without a description. Wherever it lands in the new
        // list, the selection has to be kept by name, since indexes may shift.
        rig.ports.ports.push_back({"/dev/serial/by-id/usb-Maker_Adapter_A1B2C3-if00-port0", {}});
        f.ComboBox1->showPopup();
        f.ComboBox1->hidePopup();
        QCOMPARE(f.ComboBox1->count(), 5);
        QVERIFY(f.ComboBox1->findText("/dev/serial/by-id/usb-Maker_Adapter_A1B2C3-if00-port0") >= 0);
        QCOMPARE(f.ComboBox1->currentText(), QString("/dev/ttyS0"));
        QCOMPARE(f.portName(), std::string("/dev/ttyS0"));
        QCOMPARE(rig.comm.opens, 1);  // refreshing does not test again
    }

    void chosenPortIsShownWhole() {
        const std::string longPath = "/dev/serial/by-id/usb-Maker_Adapter_A1B2C3-if00-port0";
        Rig rig;
        // A single long path, so entry 0 is the one chosen. It is too long for the port box, which
        // is why the full name must also be offered as a tooltip.
        rig.ports.ports = {{longPath, {}}};
        started(rig);
        TForm1& f = *rig.form;
        f.show();
        f.BitDalejClick();
        emit f.ComboBox1->activated(0);
        QCOMPARE(f.ComboBox1->toolTip(), QString::fromStdString(longPath));
        f.BitDalejClick();
        QCOMPARE(int(f.shownStep()), 7);
        QCOMPARE(f.StatusPort->text(), QString::fromStdString(longPath));
        QCOMPARE(f.StatusPort->toolTip(), QString::fromStdString(longPath));
        // A long status text beside it must not squeeze it.
        f.showStep(33);
        // Lets the layout react to the new status text; measured before that, the width would
        // still be the old one.
        QApplication::processEvents();
        // The label must be at least as wide as its text when drawn in its own font, which means
        // that no part of the path is cut off.
        QVERIFY(f.StatusPort->width() >= f.StatusPort->fontMetrics().horizontalAdvance(f.StatusPort->text()));
        f.showStep(2);
        f.BitBreakClick();
        QVERIFY(f.ComboBox1->toolTip().isEmpty());
    }

    // Before a run there is nothing to lose, so Abort at step 6 asks no question: it resets the
    // engine to step 4, ends its procedure and returns the window to 4.
    void abortBeforeTheRunForgetsThePort() {
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        f.BitDalejClick();
        emit f.ComboBox1->activated(0);
        f.BitBreakClick();
        QCOMPARE(int(f.shownStep()), 4);
        QVERIFY(f.portName().empty());
        QCOMPARE(rig.engine.calls, (std::vector<std::string>{"setStep 4", "endProc"}));
        QCOMPARE(f.ComboBox1->currentText(), QString("---"));
        // The first Next goes from 4 to 6. The second is refused, which proves that the port is
        // forgotten inside the form and not just absent from the box.
        f.BitDalejClick();
        f.BitDalejClick();
        QCOMPARE(rig.dialogs.shown.back().text, QString("    COM port not selected !  "));
    }

    void abortDuringRun_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("yes");
        QTest::newRow("27, No") << 27 << false;
        QTest::newRow("27, Yes") << 27 << true;
        QTest::newRow("9, Yes") << 9 << true;
    }

    // Once programming may be under way, Abort asks first. No changes nothing at all; Yes stops
    // the engine with breakProc and shows step 1, from which the same button, now "Start again",
    // leads to 4.
    void abortDuringRun() {
        QFETCH(int, step);
        QFETCH(bool, yes);
        Rig rig;
        startedRun(rig);
        TForm1& f = *rig.form;
        f.showStep(static_cast<std::uint8_t>(step));
        rig.dialogs.answers = {yes};
        f.BitBreakClick();
        const Shown& asked = rig.dialogs.shown.back();
        QVERIFY(asked.question);
        // No is the default answer, so a stray Enter leaves the run going.
        QVERIFY(asked.defaultNo);
        QCOMPARE(asked.title, QString("Warning"));
        QCOMPARE(asked.text, kAbortQuestion);
        if (yes) {
            QCOMPARE(int(f.shownStep()), 1);
            QCOMPARE(rig.engine.calls, (std::vector<std::string>{"startProc", "breakProc"}));
            QCOMPARE(f.BitBreak->text(), QString("Start again"));
            QCOMPARE(rig.colour(f.lastLitPanel()), yellow());
            QVERIFY(f.lastLitPanel()->text().startsWith("Interrupted ! "));
            f.BitBreakClick();
            QCOMPARE(int(f.shownStep()), 4);
        } else {
            QCOMPARE(int(f.shownStep()), step);
            QCOMPARE(rig.engine.calls, std::vector<std::string>{"startProc"});
        }
    }

    // Every step the window rests at, with each of Next, Abort / Start again
    // and the close request: where it leads, what the engine is asked, which
    // box is shown and whether the window closes.
    void stateButtonTable_data() {
        // Columns read as: put the window at "step" with the engine running or not, press the
        // button, answer "yes" if asked, then expect step "after", these engine calls, this kind
        // of box, and the window closed or not.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("button");  // next, break, close
        QTest::addColumn<bool>("runActive");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("after");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("box");  // "", "question", "message"
        QTest::addColumn<bool>("closes");
        const QStringList none;
        // Returns the row by reference so that the values can be streamed into it on the same
        // line.
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
        row("next 4") << 4 << "next" << false << false << 6 << none << "" << false;
        row("next 7") << 7 << "next" << true << false << 7 << none << "" << false;
        row("next 9") << 9 << "next" << true << false << 9 << none << "" << false;
        row("next 27") << 27 << "next" << true << false << 27 << none << "" << false;
        // One Next at 33 goes through 34 into the ISP stage the events removal left.
        row("next 33 after events removal runs ISP")
            << 33 << "next" << false << false << 36 << QStringList{"startIspStage"} << "" << false;
        // The engine is asked for the ISP stage but does not start it while a run is active, so
        // the window moves on from 33 and waits at 34. With no run active the same request
        // succeeds and leads to 36.
        row("next 33 while the run heads for ISP")
            << 33 << "next" << true << false << 34 << QStringList{"startIspStage"} << "" << false;
        row("next 34 after events removal runs ISP")
            << 34 << "next" << false << false << 36 << QStringList{"startIspStage"} << "" << false;
        row("next 34 while the run heads for ISP")
            << 34 << "next" << true << false << 34 << QStringList{"startIspStage"} << "" << false;
        row("next 36") << 36 << "next" << false << false << 36 << none << "" << false;
        row("next 39") << 39 << "next" << false << false << 39 << none << "" << false;
        row("next 1") << 1 << "next" << false << false << 1 << none << "" << false;
        row("next 2") << 2 << "next" << false << false << 2 << none << "" << false;

        for (int step : {1, 2, 32, 33, 34, 36, 39})
            row(qPrintable(QString("start again %1").arg(step)))
                << step << "break" << false << false << 4 << none << "" << false;
        // Start again is refused while the engine is still busy: a message explains it, the step
        // stays, and the engine is not called.
        for (int step : {33, 34, 36})
            row(qPrintable(QString("start again %1 while the run goes on").arg(step)))
                << step << "break" << true << false << step << none << "message" << false;
        // These steps need no question. Step 7 has a run active and still ends it outright with
        // "setStep 4" and "endProc", in contrast to step 9, which asks.
        for (int step : {4, 6, 7})
            row(qPrintable(QString("abort %1 ends the run").arg(step)))
                << step << "break" << (step == 7) << false << 4 << QStringList{"setStep 4", "endProc"} << ""
                << false;
        row("abort 9, No") << 9 << "break" << true << false << 9 << none << "question" << false;
        row("abort 27, Yes") << 27 << "break" << true << true << 1 << QStringList{"breakProc"} << "question"
                             << false;
        row("abort 31 does nothing") << 31 << "break" << true << false << 31 << none << "" << false;

        // Closing asks nothing at these steps, makes no engine call and leaves the step as it was.
        // The groups below cover steps where closing first asks the abort question and No keeps
        // the window open.
        for (int step : {4, 7, 31, 32, 33, 39})
            row(qPrintable(QString("close %1").arg(step)))
                << step << "close" << false << false << step << none << "" << true;
        for (int step : {8, 9, 30})
            row(qPrintable(QString("close %1, No").arg(step)))
                << step << "close" << true << false << step << none << "question" << false;
        row("close 21, Yes aborts and closes")
            << 21 << "close" << true << true << 1 << QStringList{"breakProc"} << "question" << true;
    }

    void stateButtonTable() {
        QFETCH(int, step);
        QFETCH(QString, button);
        QFETCH(bool, runActive);
        QFETCH(bool, yes);
        QFETCH(int, after);
        QFETCH(QStringList, calls);
        QFETCH(QString, box);
        QFETCH(bool, closes);
        Rig rig;
        // Gives each row the same past: port /dev/ttyACM0 chosen and a run started. The step under
        // test is then set directly, and the engine's state is set by hand to suit the row.
        startedRun(rig);
        TForm1& f = *rig.form;
        f.show();
        // Steps 1 and 2 mark the last lit panel as interrupted or failed, so they are reached from
        // a running step, as in real use.
        if (step == 1 || step == 2) f.showStep(9);
        f.showStep(static_cast<std::uint8_t>(step));
        rig.engine.calls.clear();
        rig.engine.active = runActive;
        // Makes the fake refuse the ISP stage while a run is active, which is what separates the
        // rows that end at 34 from those that end at 36.
        rig.engine.ispStarts = !runActive;
        rig.dialogs.answers = {yes};
        // The greeting is already in the list, so boxes are counted from here.
        const std::size_t shownBefore = rig.dialogs.shown.size();
        if (button == "next") f.BitDalejClick();
        else if (button == "break") f.BitBreakClick();
        else f.close();
        QCOMPARE(int(f.shownStep()), after);
        QStringList made;
        for (const std::string& call : rig.engine.calls) made << QString::fromStdString(call);
        QCOMPARE(made, calls);
        if (box.isEmpty()) {
            QCOMPARE(rig.dialogs.shown.size(), shownBefore);
        } else {
            QCOMPARE(rig.dialogs.shown.size(), shownBefore + 1);
            const Shown& asked = rig.dialogs.shown.back();
            QCOMPARE(asked.question, box == "question");
            if (asked.question) {
                QCOMPARE(asked.text, kAbortQuestion);
                QCOMPARE(asked.title, QString("Warning"));
                QVERIFY(asked.defaultNo);
            } else {
                QCOMPARE(asked.title, QString("FlashVurn480"));
                QVERIFY(!asked.text.isEmpty());
            }
        }
        // The callback and the visible state must agree: a refused close leaves the window on
        // screen and the owner uninformed.
        QCOMPARE(rig.closed, closes);
        QCOMPARE(f.isVisible(), !closes);
        // Back at 4 the form is ready for a new choice: no port, a grey ISP panel and "Abort" on
        // the button. The "close 4" row comes through here too, without that button having been
        // pressed.
        if (after == 4) {
            QVERIFY(f.portName().empty());
            QCOMPARE(rig.colour(f.PanelProgISP), grey());
            QCOMPARE(f.BitBreak->text(), QString("Abort"));
            // The port in use stays in the status bar.
            QCOMPARE(f.StatusPort->text(), QString("/dev/ttyACM0"));
        }
        if (after == 1) QCOMPARE(f.BitBreak->text(), QString("Start again"));
    }

    // The window still shows 30 while the engine has gone past it: the engine
    // refuses the abort, the window says why and does not show step 1.
    void abortRefusedPastProgramming_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("abort") << false;
        QTest::newRow("close") << true;
    }

    // Abort and close take the same path up to the engine's refusal and then part: Abort leaves
    // the window open with a reason, while closing goes ahead.
    void abortRefusedPastProgramming() {
        QFETCH(bool, close);
        Rig rig;
        startedRun(rig);
        TForm1& f = *rig.form;
        f.show();
        f.showStep(30);
        rig.engine.calls.clear();
        rig.engine.active = true;
        // Makes breakProc fail although a run is active, as an engine past programming would.
        rig.engine.breaks = false;
        rig.dialogs.answers = {true};
        if (close) f.close();
        else f.BitBreakClick();
        QCOMPARE(int(f.shownStep()), 30);
        // A window that goes ends the run there, before its ISP stage, so
        // that the program does not stay on without a window.
        const std::vector<std::string> expected =
            close ? std::vector<std::string>{"breakProc", "closeRun"} : std::vector<std::string>{"breakProc"};
        QCOMPARE(rig.engine.calls, expected);
        QVERIFY(!f.BitBreak->text().startsWith("Start again"));
        // The status line explains why nothing happened, because the user did answer Yes and the
        // step has not changed.
        QCOMPARE(f.StatusReason->text(),
                 QString("The module is back in its application; the run is finishing and cannot be interrupted now."));
        QCOMPARE(rig.closed, close);
    }

    // The worker goes on while the abort question is open: a run that ends
    // meanwhile must not be shown as interrupted by a late Yes.
    void abortQuestionOutlivedByTheRun_data() {
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("closes");
        QTest::newRow("abort, Yes") << false << true << false;
        QTest::newRow("close, Yes") << true << true << true;
        QTest::newRow("close, No") << true << false << false;
    }

    // The form has to look at the engine again after the question returns. A decision based on the
    // state before the question would call breakProc for a run that is over and mark a finished
    // job as interrupted.
    void abortQuestionOutlivedByTheRun() {
        QFETCH(bool, close);
        QFETCH(bool, yes);
        QFETCH(bool, closes);
        Rig rig;
        startedRun(rig);
        TForm1& f = *rig.form;
        f.show();
        f.showStep(27);
        rig.engine.calls.clear();
        rig.dialogs.answers = {yes};
        // Runs while the question is open and does what the worker would do in that time: the run
        // ends and the window moves on to 33.
        rig.dialogs.onQuestion = [&f, &rig] {
            rig.engine.active = false;
            f.showStep(33);
        };
        if (close) f.close();
        else f.BitBreakClick();
        QCOMPARE(int(f.shownStep()), 33);
        QVERIFY(!f.Pcmd5_ProgLn->text().startsWith("Interrupted"));
        QVERIFY(rig.engine.calls.empty());
        // With the run over there is nothing left to abort, but the answer still governs the
        // window: Yes closes it and No keeps it open.
        QCOMPARE(rig.closed, closes);
    }

    // Next blinks where the user is expected to press it, and Abort blinks after a failure. At the
    // other steps listed neither changes colour.
    void blinking_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("nextBlinks");
        QTest::addColumn<bool>("abortBlinks");
        for (int step : {4, 6, 33, 34})
            QTest::newRow(qPrintable(QString::number(step))) << step << true << false;
        // Next is disabled there: it does not blink.
        QTest::newRow("1") << 1 << false << false;
        QTest::newRow("7") << 7 << false << false;
        QTest::newRow("2") << 2 << false << true;
        QTest::newRow("9") << 9 << false << false;
        QTest::newRow("39") << 39 << false << false;
    }

    void blinking() {
        QFETCH(int, step);
        QFETCH(bool, nextBlinks);
        QFETCH(bool, abortBlinks);
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        // Gives step 2 a lit panel to mark, and makes each row arrive from the same look.
        f.showStep(9);
        f.showStep(static_cast<std::uint8_t>(step));
        // Taken before the tick, so that the second tick can be checked against the real starting
        // colour and not an assumed one. Ticks are made by calling Timer2Timer(): the first
        // switches the highlight on, the second switches it off.
        const QColor nextBefore = buttonTextColour(f.BitDalej);
        const QColor abortBefore = buttonTextColour(f.BitBreak);
        f.Timer2Timer();
        if (nextBlinks) {
            QCOMPARE(buttonTextColour(f.BitDalej), QColor(0, 255, 0));
            QVERIFY(f.BitDalej->font().bold());
            f.Timer2Timer();
            QCOMPARE(buttonTextColour(f.BitDalej), nextBefore);
            QVERIFY(!f.BitDalej->font().bold());
        } else {
            QCOMPARE(buttonTextColour(f.BitDalej), nextBefore);
        }
        if (abortBlinks) {
            QCOMPARE(buttonTextColour(f.BitBreak), QColor(255, 0, 0));
            QVERIFY(f.BitBreak->font().bold());
            f.Timer2Timer();
            QCOMPARE(buttonTextColour(f.BitBreak), abortBefore);
            QVERIFY(!f.BitBreak->font().bold());
        } else {
            QCOMPARE(buttonTextColour(f.BitBreak), abortBefore);
        }
    }

    // A tick leaves Next lime and bold; the next step must bring back the
    // style's own look, and a disabled Next must draw its text greyed.
    void blinkEndsInTheNormalLook_data() {
        // The blink is cut short after one tick, in its lit phase. Rows ending at a disabled Next
        // show whether the highlight leaks into the greyed look.
        QTest::addColumn<int>("blinking");
        QTest::addColumn<int>("next");
        QTest::newRow("4 to 9 (disabled)") << 4 << 9;
        QTest::newRow("33 to 30 (disabled)") << 33 << 30;
        QTest::newRow("6 to 4 (enabled)") << 6 << 4;
        QTest::newRow("34 to 36") << 34 << 36;
    }

    void blinkEndsInTheNormalLook() {
        QFETCH(int, blinking);
        QFETCH(int, next);
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        f.showStep(static_cast<std::uint8_t>(blinking));
        f.Timer2Timer();
        QCOMPARE(f.BitDalej->palette().color(QPalette::Active, QPalette::ButtonText), QColor(0, 255, 0));
        // Even mid-blink the disabled look is the style's.
        const QPalette style = QApplication::palette(f.BitDalej);
        QCOMPARE(f.BitDalej->palette().color(QPalette::Disabled, QPalette::ButtonText),
                 style.color(QPalette::Disabled, QPalette::ButtonText));
        f.showStep(static_cast<std::uint8_t>(next));
        QVERIFY(!f.BitDalej->font().bold());
        // All three groups are checked, because a colour left in one of them would show up later,
        // for example when the window loses focus or Next is disabled.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(f.BitDalej->palette().color(group, QPalette::ButtonText),
                     style.color(group, QPalette::ButtonText));
    }

    // Step 32 lasts until the next tick, which shows the box and then moves to 33. The message
    // comes from a timer slot, so the slot has to keep itself from being entered twice.
    void stepThirtyTwoReportsEventsRemovedOnce() {
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        f.showStep(32);
        QVERIFY(f.Timer2->isActive());
        // Starts as true so that the check below fails if the hook is never called.
        bool timerRanDuringBox = true;
        const std::size_t before = rig.dialogs.shown.size();
        // Runs while the box is open. A real box spins its own event loop, so a timer left running
        // would fire again inside it and open a second box.
        rig.dialogs.onInformation = [&] { timerRanDuringBox = f.Timer2->isActive(); };
        f.Timer2Timer();
        QCOMPARE(rig.dialogs.shown.size(), before + 1);
        QCOMPARE(rig.dialogs.shown.back().text, QString("Events removed"));
        QCOMPARE(rig.dialogs.shown.back().title, QString("FlashVurn480"));
        QVERIFY(!timerRanDuringBox);
        QVERIFY(f.Timer2->isActive());
        QCOMPARE(int(f.shownStep()), 33);
        QVERIFY(f.BitDalej->isEnabled());
        // The step is 33 by now, so this tick is an ordinary blink and adds no box.
        f.Timer2Timer();
        QCOMPARE(rig.dialogs.shown.size(), before + 1);
    }

    // The real boxes: carriage returns are drawn as line breaks, and nothing
    // in a text is read as markup.
    void messageBoxLineBreaks_data() {
        // Pairs of text passed in and text drawn. The rows fix three rules: a lone CR or a CR LF
        // pair becomes one line break, markup characters are left alone, and leading and trailing
        // blanks are kept.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("drawn");
        QTest::addColumn<bool>("question");
        QTest::newRow("abort question") << kAbortQuestion
                                        << QString(kAbortQuestion).replace('\r', '\n') << true;
        QTest::newRow("CR LF is one break") << "a\r\nb" << "a\nb" << true;
        QTest::newRow("two CRs are two breaks") << "a\r\rb" << "a\n\nb" << false;
        QTest::newRow("markup stays text") << "<b>COM</b> & <i>x</i>" << "<b>COM</b> & <i>x</i>" << false;
        QTest::newRow("padding kept") << "    COM port not selected !  " << "    COM port not selected !  " << false;
    }

    void messageBoxLineBreaks() {
        QFETCH(QString, text);
        QFETCH(QString, drawn);
        QFETCH(bool, question);
        QtDialogs dialogs;
        QString seen;
        // Starts with a value other than the expected one, so the last check cannot pass unless
        // the format was read from the box.
        Qt::TextFormat format = Qt::AutoText;
        bool found = false;
        // Has to be queued before the box opens, because the call below does not return until the
        // box is closed. The box's own event loop then runs this code, which reads the box and
        // presses its button.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            found = true;
            seen = box->text();
            format = box->textFormat();
            box->button(question ? QMessageBox::Yes : QMessageBox::Ok)->click();
        });
        if (question) QVERIFY(dialogs.question(text, "Warning", true));
        else dialogs.information(text, "FlashVurn480");
        QVERIFY(found);
        QCOMPARE(seen, drawn);
        QCOMPARE(format, Qt::PlainText);
    }

    void elapsedTimeClock() {
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        f.showStep(9);
        QVERIFY(f.Timer1->isActive());
        // 3725 seconds are 1 x 3600 + 2 x 60 + 5, hence 01:02:05. Moving the start back avoids
        // waiting in the test.
        f.clockStart = QDateTime::currentDateTime().addSecs(-3725);
        f.Timer1Timer();
        QCOMPARE(f.StatusTime->text(), QString("01:02:05"));
        f.showStep(21);  // the clock keeps its start
        f.Timer1Timer();
        // The last digit is left open because a second may have passed since the first reading. A
        // restarted clock would read 00:00:0x and fail.
        QVERIFY(f.StatusTime->text().startsWith("01:02:0"));
        // A failure stops the clock but leaves the elapsed time on display; Start again is what
        // clears it.
        f.showStep(2);
        QVERIFY(!f.Timer1->isActive());
        QVERIFY(!f.StatusTime->text().isEmpty());
        f.BitBreakClick();
        QVERIFY(f.StatusTime->text().isEmpty());
    }

    void logWindowKeepsEveryLine() {
        Rig rig;
        started(rig);
        rig.log->addLog("first");
        rig.log->addLog("");
        rig.log->addLog("TX:EE EE 00");
        // Resets the wizard's captions and must leave the log alone. Empty lines also count as
        // lines and are kept in place.
        rig.form->resetTexts();
        QCOMPARE(rig.logLines(), (QStringList{"not signed", "first", "", "TX:EE EE 00"}));
        QCOMPARE(rig.log->windowTitle(), QString("Form2"));
        rig.form->BitBtn1Click();
        QVERIFY(rig.log->isVisible());
        // Closing hides the log without emptying it: all four lines are still there.
        rig.log->close();
        QCOMPARE(rig.log->Memo1->blockCount(), 4);
    }

    // No flush() here: the log's own delayed writing is under test. QTRY runs the event loop until
    // the text arrives, for at most five seconds.
    void logWindowShowsHeldBackLinesByItself() {
        TForm2 log;
        log.addLog("first");
        QTRY_COMPARE_WITH_TIMEOUT(log.Memo1->toPlainText(), QString("first"), 5000);
        // A later batch that starts with an empty line keeps it as a line.
        log.addLog("");
        log.addLog("RX:0F");
        // Three blocks are "first", the empty line and "RX:0F". A batch joined carelessly would
        // lose the empty line and give two.
        QTRY_COMPARE_WITH_TIMEOUT(log.Memo1->blockCount(), 3, 5000);
        QCOMPARE(log.Memo1->toPlainText().split('\n'), (QStringList{"first", "", "RX:0F"}));
    }

    void aboutBox_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("buildTime");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("lines");
        // Dates are formatted with the machine's locale here as in the expected lines, so the rows
        // do not depend on one date style.
        const QString epoch = QLocale().toString(QDate(1970, 1, 1), QLocale::ShortFormat);
        // 1700000000 seconds after the epoch is 2023-11-14 22:13:20 UTC.
        const QString day = QLocale().toString(QDate(2023, 11, 14), QLocale::ShortFormat);
        QTest::newRow("built-in") << 1 << "1.25" << "1700000000" << ""
                                  << QStringList{"Firmware v.1.25  " + day + " (Memory)", "Loader   v.1.1b EN"};
        QTest::newRow("built-in for a missing P= file")
            << 1 << "1.25" << "1700000000" << "P=x.pkg: no such file; the built-in package is in use"
            << QStringList{"Firmware v.1.25  " + day + " (Memory)",
                           "P=x.pkg: no such file; the built-in package is in use", "Loader   v.1.1b EN"};
        // Source 0 is marked "(File)" and adds the file's name as a second line; source 1 is
        // marked "(Memory)" and shows no name, though the test fills FileName for all rows.
        QTest::newRow("file") << 0 << "1.25" << "1700000000" << ""
                              << QStringList{"Firmware v.1.25  " + day + " (File)", "/tmp/f.pkg",
                                             "Loader   v.1.1b EN"};
        QTest::newRow("time 0, ten-character version")
            << 1 << "1234567890" << "0" << ""
            << QStringList{"Firmware v.1234567890  " + epoch + " (Memory)", "Loader   v.1.1b EN"};
        // A build time that is not a number is shown as the epoch date, the same as 0, and a
        // source other than 0 or 1 gets no mark after the date.
        QTest::newRow("time not a number, other source")
            << 7 << "1.0" << "12ab" << "" << QStringList{"Firmware v.1.0  " + epoch, "Loader   v.1.1b EN"};
    }

    void aboutBox() {
        QFETCH(int, source);
        QFETCH(QString, version);
        QFETCH(QString, buildTime);
        QFETCH(QString, note);
        QFETCH(QStringList, lines);
        TFirmInfo info;
        info.Source = static_cast<std::uint8_t>(source);
        info.Version = version.toStdString();
        info.BuildTime = buildTime.toStdString();
        info.FileName = "/tmp/f.pkg";
        // The box asks for the information through this function when it opens and does not
        // receive it up front, so later changes to info can be seen on the next opening.
        TFAbout about([&info] { return info; });
        about.setNote(note);
        about.showAbout();
        QVERIFY(about.isVisible());
        QStringList shown;
        for (int i = 0; i < about.ListBox1->count(); ++i) shown << about.ListBox1->item(i)->text();
        // The tool's own version, as --version prints it, comes last.
        lines << QString("flashvurn480 ") + toolVersion();
        QCOMPARE(shown, lines);
    }

    void aboutBoxRefillsOnEachOpeningAndClosesOnClick() {
        TFirmInfo info;
        info.Source = 1;
        info.Version = "1.25";
        info.BuildTime = "0";
        TFAbout about([&info] { return info; });
        about.showAbout();
        info.Version = "9.99";
        about.showAbout();  // already visible: only raised
        QVERIFY(about.ListBox1->item(0)->text().startsWith("Firmware v.1.25 "));
        // Sent to the viewport, since that is the widget of a list that receives mouse events. The
        // right button is used to show that closing is not tied to the left one.
        QTest::mouseClick(about.ListBox1->viewport(), Qt::RightButton);
        QVERIFY(!about.isVisible());
        about.showAbout();
        // The list was filled afresh on this opening. The count of three below shows that it was
        // also emptied first: firmware, loader and the tool's own version.
        QVERIFY(about.ListBox1->item(0)->text().startsWith("Firmware v.9.99 "));
        QCOMPARE(about.ListBox1->count(), 3);
    }

    // Esc (and Enter) close the box as a click does, once it has the keyboard.
    void aboutBoxClosesWithEsc() {
        // A new box for each key, so the second key is not tested on a box that was already closed
        // once.
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
            TFAbout about([] { return TFirmInfo{}; });
            about.showAbout();
            QVERIFY(QTest::qWaitForWindowActive(&about));
            QTest::keyClick(about.ListBox1, key);
            QVERIFY(!about.isVisible());
        }
    }

    // The keys a keyboard user has, as in the Win32 window: Enter presses an
    // enabled Next (a name typed in the port box is taken first), Alt+N,
    // Alt+A, Alt+S and Alt+L press their buttons, F1 opens the About box.
    void keysDriveTheWizard() {
        // One long session instead of separate tests, because focus passes from step to step and
        // each part relies on where the previous one left it. Keys are sent to real widgets, so
        // the window must be active first.
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        TFAbout about([] { return TFirmInfo{}; });
        // Attaches again with the same port, engine and log to add the About box that F1 needs.
        f.attach(&rig.comm, &rig.engine, rig.log.get(), &about);
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QCOMPARE(int(f.shownStep()), 4);
        QTest::keyClick(&f, Qt::Key_Return);
        QCOMPARE(int(f.shownStep()), 6);
        // At 6 the keyboard is in the port box; Enter on a typed path takes
        // it (and tests it) without starting the run.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.ComboBox1));
        // Enter in the box has two meanings: with a typed name waiting it takes and tests the name
        // and stays at 6; with nothing waiting it presses Next.
        f.ComboBox1->lineEdit()->clear();
        QTest::keyClicks(f.ComboBox1->lineEdit(), "/dev/ttyS1");
        QTest::keyClick(f.ComboBox1->lineEdit(), Qt::Key_Return);
        QCOMPARE(f.portName(), std::string("/dev/ttyS1"));
        QCOMPARE(int(f.shownStep()), 6);
        QVERIFY(rig.engine.calls.empty());
        // Alt+N starts the run with the port taken; Alt+A at 7 starts over.
        QTest::keyClick(&f, Qt::Key_N, Qt::AltModifier);
        // Polled, because a button pressed through its shortcut may act only once events have been
        // handled.
        QTRY_COMPARE(int(f.shownStep()), 7);
        QCOMPARE(rig.engine.calls, std::vector<std::string>{"startProc"});
        QTest::keyClick(&f, Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(int(f.shownStep()), 4);
        QTest::keyClick(&f, Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(int(f.shownStep()), 6);
        QTest::keyClick(f.ComboBox1, Qt::Key_Return);  // nothing typed, no port: Next refuses
        QCOMPARE(rig.dialogs.shown.back().text, QString("    COM port not selected !  "));
        // Enter with Next disabled does nothing; Alt+S is Start again.
        f.showStep(9);
        f.showStep(2);
        QTest::keyClick(&f, Qt::Key_Return);
        QCOMPARE(int(f.shownStep()), 2);
        QTest::keyClick(&f, Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(int(f.shownStep()), 4);
        // Next offered anew after a step that disabled it has the keyboard
        // again: Enter goes on (33 after the events were removed runs the ISP stage).
        f.showStep(31);
        // A disabled button cannot hold the focus, so step 31 has taken it from Next. The form
        // must give it back when Next is enabled again, or Enter would go elsewhere.
        QVERIFY(!f.BitDalej->hasFocus());
        f.showStep(32);
        f.showStep(33);
        QVERIFY(f.BitDalej->hasFocus());
        rig.engine.calls.clear();
        // Sent to whatever has the focus and not to the form, so it also proves that the focus is
        // in the right place.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(int(f.shownStep()), 36);
        QCOMPARE(rig.engine.calls, std::vector<std::string>{"startIspStage"});
        f.showStep(39);
        QTest::keyClick(&f, Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(int(f.shownStep()), 4);
        // Alt+L shows the log, F1 the About box.
        QTest::keyClick(&f, Qt::Key_L, Qt::AltModifier);
        QTRY_VERIFY(rig.log->isVisible());
        // The log window opened above may have taken the activation, and F1 has to reach the
        // wizard.
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTest::keyClick(&f, Qt::Key_F1);
        QVERIFY(about.isVisible());
        // Esc gives the keyboard back to the window.
        QVERIFY(QTest::qWaitForWindowActive(&about));
        QTest::keyClick(about.ListBox1, Qt::Key_Escape);
        QTRY_VERIFY(f.isActiveWindow());
    }

    // Long status texts stay within the design width: the status note is
    // cut with "...", a reason and the hint after the events removal wrap.
    void longStatusTextsKeepTheWindowWidth() {
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Taken before any long text is set and compared after each one, so a label that pushes
        // the window wider is noticed.
        const int width = f.width();
        QCOMPARE(width, layout::kWindowWidth);
        f.showStep(32);
        f.showStep(33);
        // A run of 300 letters and a long path offer few places to break a line, which makes them
        // the hardest case for wrapping within a fixed width.
        f.showStatusText(std::string(300, 'x') + " /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KXYZ-if00-port0 " +
                         std::string(text::kRunFinishing));
        QApplication::processEvents();
        QCOMPARE(f.width(), width);
        // The minimum size hint is checked too: the current width could still look right while the
        // layout already demands more.
        QVERIFY(f.minimumSizeHint().width() <= layout::kWindowWidth);
        // The label draws a cut text but keeps the full one, and the tooltip lets the user read
        // it.
        QCOMPARE(f.StatusMessage->fullText(), QString("Flash programming completed successfully"));
        QCOMPARE(f.StatusMessage->toolTip(), f.StatusMessage->fullText());
        f.showStatusText({});
        // Without a reason the line says what Next does.
        QCOMPARE(f.StatusReason->text(), QString::fromLatin1(text::kNextRunsIsp.data()));
        QVERIFY(f.StatusReason->isVisibleTo(&f));
        // The hint is also attached to the button itself, so a screen reader announces what Next
        // will do when the button gets the focus.
        QCOMPARE(f.BitDalej->accessibleDescription(), f.StatusReason->text());
        QCOMPARE(f.width(), width);
    }

    // What assistive technology is given: every panel its caption and its
    // state in words, the controls without a caption a name of their own.
    void accessibleNamesAndPanelStates() {
        Rig rig;
        started(rig);
        TForm1& f = *rig.form;
        const std::vector<QLabel*> panels = allPanels(f);
        // Reads what assistive technology would read, through Qt's accessibility interface, and
        // not the widget properties the form happens to set.
        auto describe = [&](QWidget* w, QAccessible::Text what) {
            return QAccessible::queryAccessibleInterface(w)->text(what);
        };
        QCOMPARE(describe(f.P_PolaczRS, QAccessible::Description), QString("current step"));
        QCOMPARE(describe(f.Pcmd6, QAccessible::Description), QString("not reached"));
        f.BitDalejClick();
        emit f.ComboBox1->activated(0);
        f.BitDalejClick();
        f.showStep(9);
        QCOMPARE(describe(f.P_PolaczRS, QAccessible::Description), QString("done"));
        QCOMPARE(describe(f.Pcmd5_Ident, QAccessible::Description), QString("current step, in progress"));
        // The window's own description combines the current panel's caption and state, so the
        // progress can be heard without visiting the panels.
        QCOMPARE(describe(&f, QAccessible::Description), QString("Device identification: current step, in progress"));
        f.showStep(2);
        // The state in words changes from "in progress" to "failed" with the step, because colour
        // alone tells a screen reader nothing.
        QCOMPARE(describe(f.Pcmd5_Ident, QAccessible::Description), QString("current step, failed"));
        QCOMPARE(describe(f.Pcmd5_Ident, QAccessible::Name), QString("Error !  Device identification"));
        QCOMPARE(describe(f.SpeedButton1, QAccessible::Name), QString("About"));
        QCOMPARE(describe(f.Progres, QAccessible::Name), QString("Flash programming"));
        QCOMPARE(describe(f.BitBreak, QAccessible::Name), QString("Start again"));
        QCOMPARE(describe(f.ComboBox1, QAccessible::Description), QString("/dev/ttyACM0"));
        QCOMPARE(describe(f.StatusTime, QAccessible::Description), QString("Elapsed time"));
        for (QLabel* panel : panels) QVERIFY(!describe(panel, QAccessible::Name).isEmpty());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(WizardWindowTest)
#include "wizard_window_test.moc"
