#pragma once
// Modal message boxes go through this interface so that tests (and any other
// unattended run) can answer them without a person at the screen.
#include <QString>

class QWidget;

namespace vurn {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // One OK button; returns when it has been dismissed.
    virtual void information(const QString& text, const QString& title) = 0;
    // Yes and No with the information icon; true for Yes.
    virtual bool question(const QString& text, const QString& title, bool defaultNo) = 0;
};

// A message's text as a box draws it: each carriage return (alone or before a
// line feed) becomes a line break. The text handed in stays as it is.
QString displayedText(const QString& text);

// The real boxes, parented to `parent` (may be null).
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void information(const QString& text, const QString& title) override;
    bool question(const QString& text, const QString& title, bool defaultNo) override;

private:
    void giveBackKeyboard();
    QWidget* parent_;
};

}  // namespace vurn
