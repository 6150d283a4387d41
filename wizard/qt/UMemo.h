#pragma once
// The log window: every frame, request and port test of the session, one line
// each, kept for the whole run.
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <string>

namespace vurn {

class TForm2 : public QWidget {
public:
    explicit TForm2(QWidget* parent = nullptr);

    // GUI thread only; other threads go through the wizard bridge. The line
    // reaches Memo1 within kFlushMs, together with the others added
    // meanwhile.
    void addLog(const std::string& text);
    // Puts the lines still waiting for that turn into Memo1 now.
    void flush();

    QPlainTextEdit* Memo1;

    static constexpr int kFlushMs = 100;

private:
    QString pending_;
    bool havePending_ = false;
    QTimer flushTimer_;
};

}  // namespace vurn
