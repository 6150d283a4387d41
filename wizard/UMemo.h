#pragma once
// The log window: every frame, request and port test of the session, one line
// each, kept for the whole run.
#include <QPlainTextEdit>
#include <QWidget>
#include <string>

namespace vurn {

class TForm2 : public QWidget {
public:
    explicit TForm2(QWidget* parent = nullptr);

    // GUI thread only; other threads go through the wizard bridge.
    void addLog(const std::string& text);

    QPlainTextEdit* Memo1;
};

}  // namespace vurn
