#include "qt_gui_thread.h"

#include <QThread>

namespace vurn {

bool QtGuiThread::isGuiThread() const {
    return context_ && QThread::currentThread() == context_->thread();
}

void QtGuiThread::post(std::function<void()> action) {
    // A queued call never runs the action inside post itself, so a thread that
    // posts while the GUI thread waits on it (closing the port) cannot deadlock
    // here.
    if (!context_) return;
    QMetaObject::invokeMethod(context_.data(), std::move(action), Qt::QueuedConnection);
}

}  // namespace vurn
