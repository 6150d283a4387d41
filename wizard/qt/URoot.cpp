#include "URoot.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "UAbout.h"
#include "UMemo.h"
#include "start_package.h"
#include "dialogs.h"
#include "eliding_label.h"
#include "pictures.h"
#include "port_box.h"
#include "run_control.h"
#include "window_actions.h"
#include "serial_ports.h"
#include "window_layout.h"

namespace vurn {
namespace {

using layout::kPortWidth;

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QColor qColour(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

QLabel* makePanel(QWidget* parent) {
    auto* panel = new QLabel(parent);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFixedHeight(layout::kPanelHeight);
    panel->setAutoFillBackground(true);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    QFont font = panel->font();
    font.setBold(true);
    panel->setFont(font);
    return panel;
}

// Alt and the caption's access letter press the button; the caption itself
// stays as the program writes it. Setting the text drops a shortcut, so this
// follows every caption change.
void setAccessKey(QPushButton* button, std::string_view caption) {
    const std::size_t at = text::accessKeyAt(caption);
    button->setShortcut(at == std::string_view::npos
                            ? QKeySequence()
                            : QKeySequence(Qt::ALT | Qt::Key(QChar(caption[at]).toUpper().unicode())));
}

QPushButton* makeTextButton(std::string_view caption, QWidget* parent) {
    auto* button = new QPushButton(latin1(caption), parent);
    button->setFixedSize(layout::kTextButtonWidth, layout::kTextButtonHeight);
    // Enter on a focused button presses it, as Space does.
    button->setAutoDefault(true);
    setAccessKey(button, caption);
    return button;
}

// Only a real change reaches assistive technology (each set is an event).
void setAccessibleText(QWidget* widget, const QString& name, const QString& description) {
    if (widget->accessibleName() != name) widget->setAccessibleName(name);
    if (widget->accessibleDescription() != description) widget->setAccessibleDescription(description);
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

}  // namespace

QColor panelColour(PanelColour colour) { return qColour(panelRgb(colour)); }

QColor buttonTextColour(const QPushButton* button) {
    return button->palette().color(QPalette::ButtonText);
}

TForm1::TForm1(Dialogs& dialogs, SerialPortList& ports, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), ports_(ports) {
    buildWindow();
    render({});
}

TForm1::~TForm1() = default;

StartMessages TForm1::startMessages() {
    return {[this](const std::string& text) { tell(text); },
            [this](const std::string& what) { message(QString::fromLocal8Bit(what.c_str())); }};
}

void TForm1::takeStart(const StartPackage& start) {
    packagePath = start.packagePath;
    comPort = start.comPort;
    packageNote = start.packageNote;
    packageWarning = start.packageWarning;
    firmInfo = start.info;
    if (!start.usable) quitRequested_ = true;
}

void TForm1::buildWindow() {
    resize(layout::kWindowWidth, layout::kWindowHeight);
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
        choosePort({}, false);
    });

    // The gauge runs along the bottom edge of the programming panel, on its
    // frame: every pixel above it is the caption's (see render).
    auto* gaugeColumn = new QVBoxLayout(Pcmd5_ProgLn);
    gaugeColumn->setContentsMargins(2, 0, 2, 0);
    gaugeColumn->addStretch();
    Progres = new QProgressBar(Pcmd5_ProgLn);
    Progres->setRange(0, 100);
    Progres->setValue(0);
    Progres->setTextVisible(false);
    Progres->setFixedHeight(layout::kGaugeHeight);
    Progres->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; }"
                                          "QProgressBar::chunk { background: %2; }")
                               .arg(qColour(kGaugeBackground).name(), qColour(kGaugeBar).name()));
    Progres->hide();
    gaugeColumn->addWidget(Progres);

    Image3 = new IllustrationWidget(central);
    column->addWidget(Image3, 1);

    // A reason is a sentence or two; the status bar's panels are too narrow.
    StatusReason = new QLabel(central);
    StatusReason->setWordWrap(true);
    // A long reason wraps within the window's width and never widens it.
    QSizePolicy reasonPolicy = StatusReason->sizePolicy();
    reasonPolicy.setHorizontalPolicy(QSizePolicy::Ignored);
    StatusReason->setSizePolicy(reasonPolicy);
    StatusReason->setContentsMargins(4, 2, 4, 2);
    StatusReason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StatusReason->hide();
    column->addWidget(StatusReason);

    PDolny = new QFrame(central);
    static_cast<QFrame*>(PDolny)->setFrameShape(QFrame::Panel);
    static_cast<QFrame*>(PDolny)->setFrameShadow(QFrame::Sunken);
    PDolny->setFixedHeight(layout::kBottomBarHeight);
    auto* bar = new QHBoxLayout(PDolny);
    bar->setContentsMargins(2, 1, 2, 1);
    BitBreak = makeTextButton(text::kAbort, PDolny);
    BitBreak->hide();
    BitBtn1 = makeTextButton(text::kLogButton, PDolny);
    SpeedButton1 = new QToolButton(PDolny);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFixedSize(layout::kAboutButtonSize, layout::kAboutButtonSize);
    SpeedButton1->setIcon(aboutIcon());
    BitDalej = makeTextButton(text::kNext, PDolny);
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
    StatusMessage = new ElidingLabel(StatusBar1);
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

    // F1 opens the About box, whose button has a picture, not a caption to
    // carry an Alt key.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { SpeedButton1Click(); });
    // Enter in the port box is the window's to share out (enterPressed).
    ComboBox1->installEventFilter(this);
    ComboBox1->lineEdit()->installEventFilter(this);
    // The keyboard goes from the port box to Next first, as a user goes.
    setTabOrder(ComboBox1, BitDalej);
    setTabOrder(BitDalej, BitBreak);
    setTabOrder(BitBreak, BitBtn1);
    setTabOrder(BitBtn1, SpeedButton1);
    describeControls();
}

void TForm1::describeControls() {
    ComboBox1->setAccessibleName(latin1(text::kPortBoxName));
    // On Linux a combo box is named by a label beside it (its own name is
    // its text); the panel it sits in does not count, so a hidden one does.
    auto* portLabel = new QLabel(latin1(text::kPortBoxName), P_WybierzCom);
    portLabel->setBuddy(ComboBox1);
    portLabel->hide();
    Progres->setAccessibleName(latin1(text::kFlashProgramming));
    SpeedButton1->setAccessibleName(latin1(text::kAboutButton));
    SpeedButton1->setAccessibleDescription(latin1(text::kAboutButtonDescription));
    SpeedButton1->setToolTip(latin1(text::kAboutButtonDescription));
    BitBtn1->setAccessibleDescription(latin1(text::kLogButtonDescription));
    Image3->setAccessibleName(latin1(text::kIllustrationName));
    StatusPort->setAccessibleDescription(latin1(text::kStatusPortDescription));
    StatusTime->setAccessibleDescription(latin1(text::kStatusTimeDescription));
    StatusMessage->setAccessibleDescription(latin1(text::kStatusNoteDescription));
    StatusReason->setAccessibleDescription(latin1(text::kStatusReasonDescription));
}

std::vector<QLabel*> TForm1::panels() const {
    // In the order of kPanelsTopDown.
    return {P_PolaczRS, P_WybierzCom, Pcmd5,        Pcmd5_Ident, Pcmd5_MemCLR,
            Pcmd5_MemCLR_OK, Pcmd5_ProgLn, PanelProgISP, Pcmd6};
}

QLabel* TForm1::panelWidget(PanelId id) const { return panels()[static_cast<std::size_t>(id)]; }

QLabel* TForm1::lastLitPanel() const {
    const std::optional<PanelId> lit = model_.lastLitPanel();
    return lit ? panelWidget(*lit) : nullptr;
}

void TForm1::choosePort(const std::string& name, bool openable) {
    model_.choosePort(name, openable);
    showChosenPort();
}

void TForm1::attach(CommPort* comm, RunControl* dataMod, TForm2* log, TFAbout* about) {
    comm_ = comm;
    dataMod_ = dataMod;
    log_ = log;
    about_ = about;
    if (about_) {
        about_->setNote(latin1(packageNote));
        about_->setOpener(this);
    }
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
    showStart(*this, packageNote, packageWarning);
    // Back from the start message the keyboard is the window's, on Next.
    activateWindow();
    if (BitDalej->isEnabled()) BitDalej->setFocus(Qt::OtherFocusReason);
}

void TForm1::placeCentred() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // A window placed by the program before it shows is where its first
    // message box centres itself; one left to the window manager is placed
    // only after that box, which then stands off to the side.
    QRect frame(QPoint(), frameSize().expandedTo(QSize(layout::kWindowWidth, layout::kWindowHeight)));
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TForm1::showStep(std::uint8_t code) {
    render(model_.showStep(code));
    // The port is what the user chooses at 6: the keyboard goes there.
    if (model_.shownStep() == step::kSelectPort && ComboBox1->isEnabled() && isActiveWindow())
        ComboBox1->setFocus(Qt::OtherFocusReason);
    if (onStepShown_) onStepShown_(model_.shownStep());
}

void TForm1::render(const StepChange& change) {
    const std::vector<QLabel*> widgets = panels();
    for (PanelId id : kPanelsTopDown) {
        QLabel* panel = widgets[static_cast<std::size_t>(id)];
        panel->setText(latin1(model_.panel(id).caption));
        paint(panel, model_.panel(id).colour);
    }
    renderButton(BitDalej, model_.next(), kNextBlink);
    renderButton(BitBreak, model_.abort(), kAbortBlink);
    QWidget* focus = QApplication::focusWidget();
    if (!model_.portBoxEnabled() && focus && (focus == ComboBox1 || ComboBox1->isAncestorOf(focus)))
        BitBtn1->setFocus(Qt::OtherFocusReason);
    ComboBox1->setEnabled(model_.portBoxEnabled());
    Progres->setVisible(model_.gaugeShown());
    Progres->setValue(model_.gaugeValue());
    // Centred, the caption's descenders ("programming") would sit under the
    // gauge: while it shows, the caption stands at the top of the panel.
    Pcmd5_ProgLn->setAlignment(model_.gaugeShown() ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignCenter);
    setWindowTitle(latin1(model_.windowCaption()));
    setApplicationTitle(latin1(model_.applicationTitle()));
    StatusMessage->setFullText(latin1(model_.statusNote()));
    renderReason();
    const QString port = latin1(model_.statusPort());
    if (StatusPort->text() != port) {
        StatusPort->setText(port);
        StatusPort->setToolTip(port);
        // A long device path widens the window rather than being cut, and
        // a status text beside it cannot squeeze it either.
        StatusPort->setMinimumWidth(std::max(kPortWidth, StatusPort->sizeHint().width()));
    }

    if (change.clock == StepChange::Clock::Start) startClock();
    if (change.clock == StepChange::Clock::Stop) Timer1->stop();
    if (change.clearElapsed) StatusTime->clear();
    if (change.fillPorts) fillPorts();
    if (change.clearPortBox) ComboBox1->setEditText(latin1(text::kNoPortText));
    renderAccessible();
}

void TForm1::renderAccessible() {
    const std::vector<QLabel*> widgets = panels();
    for (PanelId id : kPanelsTopDown)
        setAccessibleText(widgets[static_cast<std::size_t>(id)], latin1(model_.panel(id).caption),
                          latin1(model_.panelStateText(id)));
    setAccessibleText(BitDalej, latin1(model_.next().caption), latin1(model_.nextHint()));
    const QString port = ComboBox1->toolTip();
    setAccessibleText(ComboBox1, latin1(text::kPortBoxName), port.isEmpty() ? latin1(text::kNoPortChosen) : port);
    // The window tells the step shown, so a screen reader that reads the
    // window hears where the update stands without finding the lit panel.
    const std::optional<PanelId> current = model_.currentPanel();
    const QString where = current ? latin1(model_.panel(*current).caption) + QStringLiteral(": ") +
                                        latin1(model_.panelStateText(*current))
                                  : latin1(model_.statusNote());
    // Each description that changes is an event to assistive technology: a
    // new step is told by the panel it lit and by the window.
    setAccessibleText(this, windowTitle(), where);
}

void TForm1::renderButton(QPushButton* button, const ButtonView& view, Rgb blink) {
    if (button->text() != latin1(view.caption)) {
        button->setText(latin1(view.caption));
        setAccessKey(button, view.caption);
    }
    // The keyboard goes where the Win32 window puts it, to "--> Log", not
    // to whichever button comes next (Abort, during a run).
    if ((!view.shown || !view.enabled) && button->hasFocus()) BitBtn1->setFocus(Qt::OtherFocusReason);
    const bool offered = view.shown && view.enabled && !(button->isVisible() && button->isEnabled());
    button->setVisible(view.shown);
    button->setEnabled(view.enabled);
    // Next offered anew (33 after the events removal, 4 after Start again)
    // takes the keyboard back from where its disabling put it, so that Enter
    // goes on rather than opening the log.
    if (button == BitDalej && offered && isActiveWindow()) BitDalej->setFocus(Qt::OtherFocusReason);
    if (view.highlighted) {
        setTextColour(button, qColour(blink));
        setBold(button, true);
    } else {
        normalLook(button);
    }
}

void TForm1::renderReason() {
    // A reason comes first; without one the line says what Next does when
    // the panels alone do not.
    const std::string& shown = model_.reason().empty() ? model_.nextHint() : model_.reason();
    StatusReason->setText(latin1(shown));
    StatusReason->setAccessibleName(latin1(shown));
    StatusReason->setVisible(!shown.empty());
}

std::vector<SerialPortInfo> TForm1::portEntries() {
    return withNamedPort(ports_.readSerialPorts(), comPort);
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
    model_.forgetPort();
    showChosenPort();
    setPortEntries(portEntries());
    ComboBox1->setEditText(latin1(text::kNoPortText));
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
    ComboBox1->setToolTip(latin1(model_.portName()));
}

QString TForm1::typedPort() const {
    const QString text = ComboBox1->currentText().trimmed();
    return text == latin1(text::kNoPortText) ? QString() : text;
}

void TForm1::portTyped() {
    const QString typed = typedPort();
    if (typed.isEmpty()) return;
    // Enter on the name of a listed entry is the box's own to handle: it
    // chooses that entry (matching without case) and so runs the port test.
    if (ComboBox1->findText(typed, Qt::MatchFixedString) >= 0) return;
    // The box hands Enter on to its line edit as well, so one key press can
    // come twice: a name already chosen is not tested again.
    if (typed.toStdString() == model_.portName()) return;
    testPort(*this, typed.toStdString());
}

void TForm1::ComboBox1Change(int chosenIndex) {
    testPort(*this, chosenIndex >= 0 ? ComboBox1->itemText(chosenIndex).toStdString() : std::string());
}

void TForm1::showStatusText(const std::string& text) {
    model_.setReason(text);
    renderReason();
}

void TForm1::BitDalejClick() { nextPressed(*this, dataMod_); }

void TForm1::BitBreakClick() { abortPressed(*this, dataMod_); }

std::string TForm1::typedPortName() const { return typedPort().toStdString(); }

void TForm1::tell(const std::string& text) { message(latin1(text)); }

bool TForm1::ask(const std::string& text, const std::string& caption, bool defaultNo) {
    return dialogs_.question(latin1(text), latin1(caption), defaultNo);
}

void TForm1::abortShown() {
    if (onStepShown_) onStepShown_(model_.shownStep());
}

void TForm1::startClock() {
    if (Timer1->isActive()) return;
    clockStart = QDateTime::currentDateTime();
    Timer1->start();
}

void TForm1::Timer1Timer() {
    StatusTime->setText(latin1(text::elapsedText(clockStart.secsTo(QDateTime::currentDateTime()))));
}

void TForm1::Timer2Timer() { blinkTimerTick(*this); }

void TForm1::holdBlinking(bool hold) {
    if (hold) Timer2->stop();
    else Timer2->start();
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

void TForm1::enterPressed(QObject* focus) {
    if (auto* button = qobject_cast<QPushButton*>(focus); button && button->isEnabled()) {
        button->click();
        return;
    }
    if (focus == ComboBox1 || focus == ComboBox1->lineEdit()) {
        const QString typed = typedPort();
        // A name not taken yet is taken first (listed entries matched as the
        // box matches them); the next Enter goes on.
        if (!typed.isEmpty() && typed.toStdString() != model_.portName()) {
            const int index = ComboBox1->findText(typed, Qt::MatchFixedString);
            if (index >= 0) {
                ComboBox1->setCurrentIndex(index);
                ComboBox1Change(index);
            } else {
                portTyped();
            }
            return;
        }
    }
    if (BitDalej->isVisible() && BitDalej->isEnabled()) BitDalej->click();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        enterPressed(QApplication::focusWidget());
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The port box would otherwise treat Enter as its own (and hand it to its
    // line edit as well).
    if (event->type() == QEvent::KeyPress && (watched == ComboBox1 || watched == ComboBox1->lineEdit())) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !ComboBox1->view()->isVisible()) {
            enterPressed(watched);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!closeRequested(*this, dataMod_)) {
        event->ignore();
        return;
    }
    event->accept();
    if (onClosed_) onClosed_();
}

}  // namespace vurn
