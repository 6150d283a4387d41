#pragma once
// The GUI-thread hand-over on Qt's event loop: actions are queued to the
// thread that owns `context` (the application object in the program).
#include <QObject>
#include <QPointer>

#include "gui_thread.h"

namespace vurn {

class QtGuiThread : public GuiThread {
public:
    explicit QtGuiThread(QObject* context) : context_(context) {}
    bool isGuiThread() const override;
    void post(std::function<void()> action) override;

private:
    QPointer<QObject> context_;
};

}  // namespace vurn
