#pragma once
// Delivers a station's records on a thread of its own: at start, whenever a
// module ends, and again after a growing pause while the service cannot take
// them. The caller never waits for the network.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "delivery.h"

namespace vurn {

struct RetryPause {
    std::chrono::milliseconds first{1000};    // after the first failure
    std::chrono::milliseconds longest{60000};  // doubling up to this
};

class BackgroundDeliverer {
public:
    // Called on the deliverer's thread when delivery starts failing or fails
    // differently, and when it works again after failing.
    using Notice = std::function<void(const std::string&)>;

    BackgroundDeliverer(DeliverySettings settings, Notice notice = {}, RetryPause pause = {});
    ~BackgroundDeliverer();
    BackgroundDeliverer(const BackgroundDeliverer&) = delete;
    BackgroundDeliverer& operator=(const BackgroundDeliverer&) = delete;

    // A module's record is on disk: deliver it now, without waiting for it.
    void moduleEnded();

    // Waits until no delivery is under way or asked for (the service took
    // what waited, or the deliverer pauses before trying again), at most
    // `longest`; true when it settled.
    bool waitSettled(std::chrono::milliseconds longest);

    // Why the last delivery stopped short; empty when it went through.
    std::string lastFailure() const;

    // Whole records in the outbox not yet delivered.
    std::size_t waitingRecords() const;

    // Ends the thread, breaking off a delivery under way (what it had not
    // confirmed is sent again next time). Called by the destructor too.
    void stop();

private:
    void run();
    void settle(const std::string& failure);

    const DeliverySettings settings_;
    const Notice notice_;
    const RetryPause pause_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable settled_;
    bool woken_ = true;
    bool delivering_ = false;
    std::string lastFailure_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;  // last: it starts once everything above is set
};

}  // namespace vurn
