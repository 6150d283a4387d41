#include "URoot.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "UAbout.h"
#include "UMemo.h"
#include "command_line.h"
#include "comm_port.h"
#include "dialogs.h"
#include "pictures.h"
#include "port_box.h"
#include "run_control.h"
#include "run_report.h"
#include "serial_ports.h"

namespace vurn {
namespace {

const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);
// The port box and the first status panel: Linux device paths are longer
// than COM names, so both are wider than a COM name would need.
constexpr int kPortWidth = 110;

QString latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* makePanel(QWidget* parent) {
    auto* panel = new QLabel(parent);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFixedHeight(25);
    panel->setAutoFillBackground(true);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    QFont font = panel->font();
    font.setBold(true);
    panel->setFont(font);
    return panel;
}

QPushButton* makeTextButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setFixedSize(75, 25);
    return button;
}

// The disabled group keeps the style's greyed text, so a disabled button
// still looks disabled whatever colour the blinking gave it.
void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, colour);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

void setBold(QWidget* widget, bool bold) {
    QFont font = widget->font();
    font.setBold(bold);
    widget->setFont(font);
}

// Back to the style's own text colour and weight: where a blink ends.
void normalLook(QPushButton* button) {
    button->setPalette(QPalette());
    setBold(button, false);
}

const QString kAbortQuestion = QStringLiteral("Are you sure to terminate programming ?") + QChar(13) +
                               QStringLiteral("Termintation of programming will make the device unusable !");

// Elapsed time as hours:minutes:seconds; hours go past 24 rather than wrap.
QString elapsedText(qint64 seconds) {
    if (seconds < 0) seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

QColor panelColour(PanelColour colour) {
    switch (colour) {
        case PanelColour::Grey: return QColor(128, 128, 128);
        case PanelColour::Lime: return QColor(0, 255, 0);
        case PanelColour::Aqua: return QColor(0, 255, 255);
        case PanelColour::Yellow: return QColor(255, 255, 0);
        case PanelColour::Red: return QColor(255, 0, 0);
    }
    return QColor(128, 128, 128);
}

QColor buttonTextColour(const QPushButton* button) {
    return button->palette().color(QPalette::ButtonText);
}

TForm1::TForm1(const std::vector<std::string>& args, Dialogs& dialogs, SerialPortList& ports,
               QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), ports_(ports) {
    buildWindow();
    setApplicationTitle(QStringLiteral("FlashVurn480"));
    loadPackage(args);
    stepCode = 3;
}

TForm1::~TForm1() {
    if (FirmWare == firmWare_.get()) FirmWare = nullptr;
}

void TForm1::loadPackage(const std::vector<std::string>& args) {
    packagePath.clear();
    firmWare_ = std::make_unique<TFirmWare>();
    FirmWare = firmWare_.get();
    firmWare_->setMessageSink([this](const std::string& text) { message(latin1(text)); });
    const CommandLine line = readCommandLine(args, packageFileExists);
    packagePath = line.packagePath;
    comPort = line.comPort;
    if (packagePath.empty() && !line.missingPackage.empty())
        packageNote = "P=" + line.missingPackage + ": no such file; the built-in package is in use";
    try {
        if (!firmWare_->LoadPackage(packagePath)) {
            quitRequested_ = true;
            return;
        }
    } catch (const std::exception& error) {
        message(QString::fromLocal8Bit(error.what()));
        quitRequested_ = true;
        return;
    }
    firmInfo = firmWare_->GetInfo();
    if (firmInfo.DeviceType != "0F") quitRequested_ = true;
}

void TForm1::buildWindow() {
    resize(423, 527);
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    P_PolaczRS = makePanel(central);
    P_WybierzCom = makePanel(central);
    Pcmd5 = makePanel(central);
    Pcmd5_Ident = makePanel(central);
    Pcmd5_MemCLR = makePanel(central);
    Pcmd5_MemCLR_OK = makePanel(central);
    Pcmd5_ProgLn = makePanel(central);
    PanelProgISP = makePanel(central);
    Pcmd6 = makePanel(central);
    for (QLabel* panel : panels()) column->addWidget(panel);

    // The port box sits at the right end of its panel.
    auto* portRow = new QHBoxLayout(P_WybierzCom);
    portRow->setContentsMargins(0, 1, 1, 1);
    portRow->addStretch();
    auto* portBox = new PortBox(P_WybierzCom);
    portBox->setOnOpening([this] { refreshPorts(); });
    ComboBox1 = portBox;
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setFixedWidth(kPortWidth);
    ComboBox1->setEnabled(false);
    QFont plain = ComboBox1->font();
    plain.setBold(false);
    ComboBox1->setFont(plain);
    portRow->addWidget(ComboBox1);
    connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { ComboBox1Change(index); });
    // Typing only forgets the port chosen before; the typed path is tested
    // when Enter (or Next) takes it, not once per keystroke.
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) {
        portName.clear();
        portOpenable = 0;
        showChosenPort();
    });
    connect(ComboBox1->lineEdit(), &QLineEdit::returnPressed, this, [this] { portTyped(); });

    // The gauge runs along the bottom edge of the programming panel.
    auto* gaugeColumn = new QVBoxLayout(Pcmd5_ProgLn);
    gaugeColumn->setContentsMargins(2, 0, 2, 2);
    gaugeColumn->addStretch();
    Progres = new QProgressBar(Pcmd5_ProgLn);
    Progres->setRange(0, 100);
    Progres->setValue(0);
    Progres->setTextVisible(false);
    Progres->setFixedHeight(4);
    Progres->setStyleSheet(QStringLiteral(
        "QProgressBar { background: rgb(0,128,128); border: none; }"
        "QProgressBar::chunk { background: rgb(250,176,5); }"));
    Progres->hide();
    gaugeColumn->addWidget(Progres);

    Image3 = new IllustrationWidget(central);
    column->addWidget(Image3, 1);

    // A reason is a sentence or two; the status bar's panels are too narrow.
    StatusReason = new QLabel(central);
    StatusReason->setWordWrap(true);
    StatusReason->setContentsMargins(4, 2, 4, 2);
    StatusReason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StatusReason->hide();
    column->addWidget(StatusReason);

    PDolny = new QFrame(central);
    static_cast<QFrame*>(PDolny)->setFrameShape(QFrame::Panel);
    static_cast<QFrame*>(PDolny)->setFrameShadow(QFrame::Sunken);
    PDolny->setFixedHeight(28);
    auto* bar = new QHBoxLayout(PDolny);
    bar->setContentsMargins(2, 1, 2, 1);
    BitBreak = makeTextButton(QStringLiteral("Abort"), PDolny);
    BitBreak->hide();
    BitBtn1 = makeTextButton(QStringLiteral("--> Log"), PDolny);
    SpeedButton1 = new QToolButton(PDolny);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFixedSize(24, 24);
    SpeedButton1->setIcon(aboutIcon());
    BitDalej = makeTextButton(QStringLiteral("Next"), PDolny);
    bar->addWidget(BitBreak);
    bar->addStretch();
    bar->addWidget(BitBtn1);
    bar->addWidget(SpeedButton1);
    bar->addStretch();
    bar->addWidget(BitDalej);
    column->addWidget(PDolny);
    setCentralWidget(central);

    connect(BitBreak, &QPushButton::clicked, this, [this] { BitBreakClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(BitDalej, &QPushButton::clicked, this, [this] { BitDalejClick(); });

    StatusBar1 = new QStatusBar(this);
    StatusPort = new QLabel(StatusBar1);
    StatusPort->setMinimumWidth(kPortWidth);
    StatusTime = new QLabel(StatusBar1);
    // Wide enough for the time, leaving the room to a long port path.
    StatusTime->setMinimumWidth(StatusTime->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00")) + 12);
    StatusMessage = new QLabel(StatusBar1);
    StatusBar1->addWidget(StatusPort);
    StatusBar1->addWidget(StatusTime);
    StatusBar1->addWidget(StatusMessage, 1);
    setStatusBar(StatusBar1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer2 = new QTimer(this);
    Timer2->setInterval(1000);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    Timer2->start();
}

std::vector<QLabel*> TForm1::panels() const {
    return {P_PolaczRS, P_WybierzCom, Pcmd5,        Pcmd5_Ident, Pcmd5_MemCLR,
            Pcmd5_MemCLR_OK, Pcmd5_ProgLn, PanelProgISP, Pcmd6};
}

void TForm1::attach(CommPort* comm, RunControl* dataMod, TForm2* log, TFAbout* about) {
    comm_ = comm;
    dataMod_ = dataMod;
    log_ = log;
    about_ = about;
    if (about_) about_->setNote(latin1(packageNote));
}

QString TForm1::applicationTitle() const { return windowIconText(); }

void TForm1::setApplicationTitle(const QString& title) { setWindowIconText(title); }

void TForm1::message(const QString& text) { dialogs_.information(text, applicationTitle()); }

void TForm1::addLog(const std::string& line) {
    if (log_) log_->addLog(line);
}

void TForm1::paint(QLabel* panel, PanelColour colour) {
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, panelColour(colour));
    panel->setPalette(palette);
}

void TForm1::FormShow() {
    if (!packageNote.empty()) addLog(packageNote);
    resetTexts();
    message(QStringLiteral("VURN-480 module firmware update utility"));
    showStep(4);
}

void TForm1::showStep(std::uint8_t code) {
    normalLook(BitDalej);
    if (code != 1 && code != 2) {
        normalLook(BitBreak);
        code = std::clamp<std::uint8_t>(code, 3, 39);
    }
    stepCode = code;
    for (QLabel* panel : panels())
        if (panel != PanelProgISP) paint(panel, PanelColour::Grey);
    if (code == 3) paint(PanelProgISP, PanelColour::Grey);

    QLabel* lit = nullptr;
    PanelColour colour = PanelColour::Grey;
    switch (code) {
        case 1:
        case 2:
            lit = lastLitPanel;
            colour = code == 1 ? PanelColour::Yellow : PanelColour::Red;
            if (lit)
                lit->setText((code == 1 ? QStringLiteral("Interrupted ! ")
                                        : QStringLiteral("Error !  ")) +
                             lastLitCaption);
            BitBreak->show();
            BitBreak->setText(QStringLiteral("Start again"));
            BitDalej->setEnabled(false);
            Timer1->stop();
            break;
        case 3:
            portName.clear();
            BitBreak->hide();
            StatusMessage->clear();
            showStatusText({});
            break;
        case 4:
            lit = P_PolaczRS;
            colour = PanelColour::Lime;
            Timer1->stop();
            fillPorts();
            StatusTime->clear();
            Progres->hide();
            BitDalej->setEnabled(true);
            break;
        case 6:
            lit = P_WybierzCom;
            colour = PanelColour::Lime;
            BitDalej->setEnabled(true);
            ComboBox1->setEnabled(true);
            break;
        case 7:
            lit = Pcmd5;
            colour = PanelColour::Aqua;
            BitDalej->setEnabled(false);
            BitBreak->show();
            ComboBox1->setEnabled(false);
            StatusPort->setText(latin1(portName));
            showStatusText({});
            StatusPort->setToolTip(latin1(portName));
            // A long device path widens the window rather than being cut, and
            // a status text beside it cannot squeeze it either.
            StatusPort->setMinimumWidth(std::max(kPortWidth, StatusPort->sizeHint().width()));
            break;
        case 9:
        case 21:
            lit = code == 9 ? Pcmd5_Ident : Pcmd5_MemCLR;
            colour = PanelColour::Aqua;
            BitDalej->setEnabled(false);
            startClock();
            break;
        case 22:
            lit = Pcmd5_MemCLR_OK;
            colour = PanelColour::Aqua;
            BitDalej->setEnabled(false);
            break;
        case 26:
            lit = Pcmd5_ProgLn;
            colour = PanelColour::Aqua;
            Progres->show();
            BitDalej->setEnabled(false);
            break;
        case 27:
            lit = Pcmd5_ProgLn;
            colour = PanelColour::Aqua;
            BitDalej->setEnabled(false);
            break;
        case 30:
        case 31:
            BitDalej->setEnabled(false);
            Timer1->stop();
            if (code == 31) StatusMessage->setText(QStringLiteral("Events removing ..."));
            break;
        case 33:
            BitBreak->setText(QStringLiteral("Start again"));
            BitDalej->setEnabled(true);
            Timer1->stop();
            StatusMessage->setText(QStringLiteral("Flash programming completed successfully"));
            break;
        case 34:
        case 36:
            lit = PanelProgISP;
            colour = PanelColour::Lime;
            BitBreak->setText(QStringLiteral("Start again"));
            PanelProgISP->setText(QStringLiteral("ISP programing"));
            // Next starts the ISP stage from 34; at 36 the stage is under way
            // or over, and an enabled Next would promise an action it has not.
            BitDalej->setEnabled(code == 34);
            break;
        case 39:
            lit = Pcmd6;
            colour = PanelColour::Lime;
            BitBreak->setText(QStringLiteral("Start again"));
            BitBreak->show();
            BitDalej->setEnabled(false);
            Timer1->stop();
            break;
        default:
            break;
    }
    if (lit) {
        paint(lit, colour);
        lastLitPanel = lit;
        lastLitCaption = lit->text();
    }
    if (onStepShown_) onStepShown_(code);
}

void TForm1::resetTexts() {
    showStep(3);
    BitDalej->setText(QStringLiteral("Next"));
    P_PolaczRS->setText(QStringLiteral("Connect RS 232 wire to PC port and VURN-480 module"));
    P_WybierzCom->setText(QStringLiteral("Select COM port"));
    Pcmd6->setText(QStringLiteral("Disconnect RS 232 wire"));
    setWindowTitle(QStringLiteral("VURN-480 module firmware update utility v.") +
                   latin1(firmInfo.Version.substr(0, 10)));
    Pcmd5->setText(QStringLiteral("Flash programming starting"));
    BitBreak->setText(QStringLiteral("Abort"));
    Pcmd5_Ident->setText(QStringLiteral("Device identification"));
    Pcmd5_MemCLR->setText(QStringLiteral("Memory erasing"));
    Pcmd5_MemCLR_OK->setText(QStringLiteral("Memory erasing completed"));
    Pcmd5_ProgLn->setText(QStringLiteral("Flash programming"));
    PanelProgISP->setText(QStringLiteral("ISP programing"));
    ComboBox1->setEditText(QStringLiteral("---"));
    setApplicationTitle(QStringLiteral("FlashVurn480"));
}

void TForm1::showProgress(std::int32_t percent) {
    const QString done = QStringLiteral("%1%2 completed...").arg(percent).arg(QLatin1Char('%'));
    Pcmd5_ProgLn->setText(QStringLiteral("Flash programming ") + done);
    Progres->setValue(std::clamp(percent, 0, 100));
    setApplicationTitle(QStringLiteral("FlashVurn480 ") + QString::number(percent) +
                        QLatin1Char('%'));
}

void TForm1::setIspPanel(const std::string& caption, PanelColour colour) {
    PanelProgISP->setText(latin1(caption));
    paint(PanelProgISP, colour);
}

std::vector<SerialPortInfo> TForm1::portEntries() {
    std::vector<SerialPortInfo> list = ports_.readSerialPorts();
    if (!comPort.empty() &&
        std::none_of(list.begin(), list.end(), [&](const SerialPortInfo& p) { return p.path == comPort; }))
        list.push_back({comPort, {}});
    sortNaturally(list);
    return list;
}

void TForm1::setPortEntries(const std::vector<SerialPortInfo>& list) {
    ComboBox1->clear();
    for (const SerialPortInfo& port : list) {
        ComboBox1->addItem(latin1(port.path));
        if (!port.description.empty())
            ComboBox1->setItemData(ComboBox1->count() - 1, latin1(port.description), Qt::ToolTipRole);
    }
    // The drop-down list is as wide as its longest path, not the box.
    QAbstractItemView* view = ComboBox1->view();
    view->setTextElideMode(Qt::ElideNone);
    view->setMinimumWidth(view->sizeHintForColumn(0) + 2 * view->frameWidth() + 8);
}

void TForm1::fillPorts() {
    portName.clear();
    showChosenPort();
    setPortEntries(portEntries());
    ComboBox1->setEditText(QStringLiteral("---"));
    // A port named on the command line is chosen for the user, test included,
    // so that Next leads straight to it.
    if (!comPort.empty()) {
        const int index = ComboBox1->findText(latin1(comPort));
        ComboBox1->setCurrentIndex(index);
        ComboBox1Change(index);
    }
}

void TForm1::refreshPorts() {
    const QString shown = ComboBox1->currentText();
    setPortEntries(portEntries());
    const int index = ComboBox1->findText(shown);
    if (index >= 0) ComboBox1->setCurrentIndex(index);
    else ComboBox1->setEditText(shown);
}

void TForm1::showChosenPort() {
    ComboBox1->setToolTip(latin1(portName));
}

QString TForm1::typedPort() const {
    const QString text = ComboBox1->currentText().trimmed();
    return text == QStringLiteral("---") ? QString() : text;
}

void TForm1::portTyped() {
    const QString typed = typedPort();
    if (typed.isEmpty()) return;
    // Enter on the name of a listed entry is the box's own to handle: it
    // chooses that entry (matching without case) and so runs the port test.
    if (ComboBox1->findText(typed, Qt::MatchFixedString) >= 0) return;
    // The box hands Enter on to its line edit as well, so one key press can
    // come twice: a name already chosen is not tested again.
    if (typed.toStdString() == portName) return;
    testPort(typed.toStdString());
}

void TForm1::ComboBox1Change(int chosenIndex) {
    testPort(chosenIndex >= 0 ? ComboBox1->itemText(chosenIndex).toStdString() : std::string());
}

void TForm1::testPort(const std::string& name) {
    portOpenable = 1;
    portName = name;
    showChosenPort();
    addLog("Selected COM " + portName);
    bool opened = false;
    if (comm_) {
        comm_->setDeviceName(portName);
        opened = comm_->Open();
    }
    const serialio::OpenFailure kind = comm_ ? comm_->lastOpenFailure() : serialio::OpenFailure::Other;
    const std::string why = comm_ ? comm_->lastOpenError() : std::string();
    if (comm_) comm_->Close();
    if (opened) {
        addLog("Opened COM " + portName);
        showStatusText({});
        return;
    }
    // Saying "Opened" here would send whoever reads the log after the wrong cause.
    portOpenable = 0;
    addLog("! Bad open COM " + portName);
    tellReason(*this, portOpenReason(portName, kind, why));
}

void TForm1::showStatusText(const std::string& text) {
    StatusReason->setText(latin1(text));
    StatusReason->setVisible(!text.empty());
}

void TForm1::BitDalejClick() {
    switch (shownStep()) {
        case 4:
            showStep(6);
            break;
        case 6:
            // A path typed without Enter is taken (and tested) as Enter would.
            if (portName.empty() && !typedPort().isEmpty()) testPort(typedPort().toStdString());
            if (portName.empty()) {
                message(QStringLiteral("    COM port not selected !  "));
                break;
            }
            // The user may have fixed the cause since (plugged the adapter
            // in, closed the other program): test again rather than insist
            // on picking the same port anew.
            if (portOpenable == 0) testPort(portName);
            if (portOpenable == 0) {
                message(QStringLiteral("    Error opening port %1 !    ").arg(latin1(portName)));
            } else {
                showStep(7);
                // A run that did not start (the port would not open, or the
                // last run's worker is still ending) has no worker to report
                // it, and the window would wait at step 7 for nothing.
                if (dataMod_ && !dataMod_->startProc()) {
                    showStep(2);
                    tellReason(*this, dataMod_->lastFailureReason());
                }
            }
            break;
        case 33:
            showStep(34);
            break;
        case 34:
            // After the events removal the run has ended without the ISP stage.
            // While a run still goes on (its removal timed out) the stage
            // follows by itself, and the engine refuses a second one.
            if (dataMod_ && dataMod_->startIspStage()) showStep(36);
            break;
        default:
            break;
    }
}

void TForm1::BitBreakClick() {
    normalLook(BitBreak);
    const std::uint8_t step = shownStep();
    if (step == 1 || step == 2 || step == 39) {
        startAgain();
    } else if (step >= 32 && step <= 36) {
        // Resetting the window under a run that is still heading for (or in)
        // the ISP stage would have its result land on a fresh wizard.
        if (dataMod_ && dataMod_->runActive())
            message(QStringLiteral("ISP programing is still running. Wait for its result, then press Start again."));
        else
            startAgain();
    } else if (step >= 4 && step <= 7) {
        resetTexts();
        showStep(4);
        if (dataMod_) {
            dataMod_->setStep(4);
            // A run started at step 7 must not stay marked as running, or
            // every later start is refused.
            dataMod_->endProc();
        }
    } else if (step >= 8 && step <= 30) {
        abortConfirmed();
    }
}

void TForm1::startAgain() {
    resetTexts();
    showStep(4);
}

bool TForm1::abortConfirmed() {
    if (!dialogs_.question(kAbortQuestion, QStringLiteral("Warning"), true)) return false;
    // The run goes on while the question is open; one that has ended (or
    // failed) meanwhile has nothing left to abort, and must not be shown as
    // interrupted.
    if (stepCode < 8 || stepCode > 30) return true;
    if (dataMod_) dataMod_->breakProc();
    BitBreak->setText(QStringLiteral("Start again"));
    showStep(1);
    return true;
}

void TForm1::startClock() {
    if (Timer1->isActive()) return;
    clockStart = QDateTime::currentDateTime();
    Timer1->start();
}

void TForm1::Timer1Timer() {
    StatusTime->setText(elapsedText(clockStart.secsTo(QDateTime::currentDateTime())));
}

void TForm1::blink(QPushButton* button, const QColor& on) {
    if (buttonTextColour(button) == on) {
        normalLook(button);
    } else {
        setTextColour(button, on);
        setBold(button, true);
    }
}

void TForm1::Timer2Timer() {
    switch (shownStep()) {
        case 1:
        case 4:
        case 6:
        case 7:
        case 33:
        case 34:
            // A disabled Next has nothing to offer and must not draw the eye.
            if (BitDalej->isEnabled()) blink(BitDalej, kLime);
            break;
        case 2:
            blink(BitBreak, kRed);
            break;
        case 32:
            Timer2->stop();
            showStep(33);
            message(QStringLiteral("Events removed"));
            Timer2->start();
            break;
        default:
            break;
    }
}

void TForm1::SpeedButton1Click() {
    if (about_) about_->showAbout();
}

void TForm1::BitBtn1Click() {
    if (!log_) return;
    log_->show();
    log_->raise();
    log_->activateWindow();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing mid-run would leave the module half programmed: the user gets
    // the Abort question, and the window closes only once the run is aborted.
    if (stepCode >= 8 && stepCode <= 30 && !abortConfirmed()) {
        event->ignore();
        return;
    }
    event->accept();
    if (onClosed_) onClosed_();
}

}  // namespace vurn
