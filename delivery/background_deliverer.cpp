/*
 * Runs deliveries one after another on a single thread that sleeps until moduleEnded, a retry
 * timeout or stop wakes it. woken_ means a delivery is asked for, delivering_ that one is under
 * way, and waitSettled waits until neither holds or the thread is stopping. These flags and
 * lastFailure_ change under mutex_, while the delivery itself runs without it, so moduleEnded is
 * not held up by the network. woken_ starts true, which brings the first delivery without a call.
 */
#include "background_deliverer.h"

#include <algorithm>
#include <utility>

#include "outbox.h"

namespace vurn {

BackgroundDeliverer::BackgroundDeliverer(DeliverySettings settings, Notice notice, RetryPause pause)
    : settings_(std::move(settings)), notice_(std::move(notice)), pause_(pause), thread_([this] { run(); }) {}

BackgroundDeliverer::~BackgroundDeliverer() { stop(); }

void BackgroundDeliverer::moduleEnded() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    wake_.notify_one();
}

bool BackgroundDeliverer::waitSettled(std::chrono::milliseconds longest) {
    std::unique_lock<std::mutex> lock(mutex_);
    return settled_.wait_for(lock, longest, [this] { return (!woken_ && !delivering_) || stopping_.load(); });
}

std::string BackgroundDeliverer::lastFailure() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return lastFailure_;
}

std::size_t BackgroundDeliverer::waitingRecords() const { return Outbox(settings_.recordsFile).waitingCount(); }

void BackgroundDeliverer::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex although it is atomic: otherwise it could change between a waiter's
        // check and its sleep, and the wake-up would be lost.
        stopping_ = true;
    }
    wake_.notify_one();
    settled_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void BackgroundDeliverer::settle(const std::string& failure) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        delivering_ = false;
        lastFailure_ = failure;
    }
    settled_.notify_all();
}

void BackgroundDeliverer::run() {
    bool retrying = false;
    std::chrono::milliseconds retryAfter = pause_.first;
    std::string lastFailure;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto called = [this] { return woken_ || stopping_.load(); };
            if (retrying) wake_.wait_for(lock, retryAfter, called);
            else wake_.wait(lock, called);
            if (stopping_) return;
            // Cleared before delivering, so a module that ends meanwhile sets it again and gets a
            // round of its own.
            woken_ = false;
            delivering_ = true;
        }
        const DeliveryReport report = deliverWaiting(settings_, &stopping_);
        if (stopping_) return;
        if (report.setAside > 0 && notice_)
            notice_(std::to_string(report.setAside) + " record(s) can never be delivered and were set aside in " +
                    Outbox(settings_.recordsFile).refusedFile() + " with the reason");
        if (!report.failure) {
            if (!lastFailure.empty() && notice_) notice_("the records service took the waiting records");
            lastFailure.clear();
            retrying = false;
            retryAfter = pause_.first;
        } else {
            if (*report.failure != lastFailure && notice_)
                notice_(*report.failure + "; " + waitingMessage(report.waiting));
            lastFailure = *report.failure;
            // The default pauses run 1, 2, 4, 8, 16, 32 and then 60 s, as 64 is cut to the
            // longest.
            if (retrying) retryAfter = std::min(retryAfter * 2, pause_.longest);
            retrying = true;
        }
        settle(report.failure.value_or(""));
    }
}

}  // namespace vurn
