#include "UMemo.h"

#include <QVBoxLayout>

#include "step_texts.h"

namespace vurn {

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Form2"));
    resize(870, 640);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setAccessibleName(QString::fromLatin1(text::kLogName.data(), static_cast<qsizetype>(text::kLogName.size())));
    // Word wrap as designed. Wrapped, the edit lays out only the lines in
    // view, so an append costs the same at the end of a long run as at its
    // start; unwrapped, it shapes every new line to learn the widest one
    // (a few times dearer with lines of a few hundred hex pairs).
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The log is never cleared, so an undo history would only grow with it.
    Memo1->setUndoRedoEnabled(false);
    QFont font = Memo1->font();
    font.setPointSize(8);
    Memo1->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushMs);
    connect(&flushTimer_, &QTimer::timeout, this, [this] { flush(); });
}

void TForm2::addLog(const std::string& text) {
    // Each append to a shown edit costs a relayout and a repaint of every
    // visible line (milliseconds with long hex lines), and a run brings a
    // line or two every 50 ms; one append every kFlushMs carries them all.
    if (havePending_) {
        pending_ += QLatin1Char('\n');
    } else {
        havePending_ = true;
        flushTimer_.start();
    }
    pending_ += QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}

void TForm2::flush() {
    flushTimer_.stop();
    if (!havePending_) return;
    // One paragraph per line: the edit splits the text at each line break.
    Memo1->appendPlainText(pending_);
    pending_.clear();
    havePending_ = false;
}

}  // namespace vurn
