#include "async64.h"

#include <algorithm>

#include "caught_failure.h"

namespace vurn {

std::shared_ptr<TC32Thread> TC32Thread::start(std::shared_ptr<serialio::SerialLink> port, TC32EventType events,
                                              GuiThread& gui, TEvents onEvents) {
    std::shared_ptr<TC32Thread> self(new TC32Thread(std::move(port), events, gui, std::move(onEvents)));
    // The run holds its own reference, so it can outlive a Close that could
    // not wait for it.
    self->thread_ = std::thread([self] { self->Execute(); });
    return self;
}

TC32Thread::TC32Thread(std::shared_ptr<serialio::SerialLink> port, TC32EventType events, GuiThread& gui,
                       TEvents onEvents)
    : port_(std::move(port)),
      OnEvents(std::move(onEvents)),
      commMask_(commMaskOf(events)),
      handOver_(gui) {
    waiter_ = port_->eventWaiter(commMask_);
}

TC32Thread::~TC32Thread() {
    // Only reached once the run has ended: joined by stopAndFinish, or
    // detached and released by the run's own last reference.
    if (thread_.joinable()) thread_.detach();
}

void TC32Thread::Stop() { waiter_->stop(); }

void TC32Thread::Terminate() { terminated_.store(true); }

void TC32Thread::stopAndFinish() {
    Stop();
    Terminate();
    handOver_.shutDown();
    if (!thread_.joinable()) return;
    if (handOver_.runningOnThisThread()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

void TC32Thread::Execute() {
    try {
        while (!Terminated()) {
            std::uint32_t events = 0;
            // At least a millisecond, so a nonsense setting cannot make it spin.
            const std::int32_t timeout = std::max<std::int32_t>(CommTimeout.load(), 1);
            const auto outcome = waiter_->wait(static_cast<std::uint32_t>(timeout), events);
            if (outcome == serialio::WaitOutcome::Stopped) break;
            if (outcome == serialio::WaitOutcome::Events) {
                eventMask_ = events;
                eventInQueue_ = waiter_->countedInQueue();
                handOver_.run([this] { DoEvents(); });
            } else if (outcome == serialio::WaitOutcome::Failed) {
                waiter_->pause(100);
            }
        }
    } catch (...) {
        // Whatever went wrong, the clean-up below still runs.
        reportCaughtFailure("the serial event thread stopped");
    }
    // A no-op when Close had to close the port without waiting for us.
    port_->purgeInput();
}

void TC32Thread::DoEvents() {
    if (OnEvents) OnEvents(*this, eventMask_);
}

}  // namespace vurn
