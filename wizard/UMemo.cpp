#include "UMemo.h"

#include <QVBoxLayout>

namespace vurn {

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Form2"));
    resize(870, 640);
    Memo1 = new QPlainTextEdit(this);
    // Lines of a few hundred hex pairs would make wrapping relayout the whole
    // document on every append; unwrapped, an append costs the same at the end
    // of a long run as at its start. Scroll bars then reach the long lines.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The log is never cleared, so an undo history would only grow with it.
    Memo1->setUndoRedoEnabled(false);
    QFont font = Memo1->font();
    font.setPointSize(8);
    Memo1->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
}

void TForm2::addLog(const std::string& text) {
    Memo1->appendPlainText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace vurn
