/*
 * Passes events to this instance's boards directly and to other instances through a database
 * channel. publish() feeds the hub, then a bounded queue that sendLoop() drains on its own thread,
 * packing each batch into tagged payloads. Payloads arriving on the channel are unpacked straight
 * into the hub, not through publish(), so they are not sent out again. Without a channel there is
 * no sender thread, and only the hub is served.
 */
#include "event_relay.h"

#include <chrono>
#include <utility>

#include "tokens.h"

namespace vurn::records {
namespace {

constexpr const char* kChannel = "flashvurn480_events";
// Events waiting to go to the other instances; beyond, the oldest are
// dropped (the database is gone or far too slow, and events are best effort).
constexpr std::size_t kMaxOutgoingBytes = 4 * 1024 * 1024;
// After a failed send: the pace of further tries while the database is away.
constexpr auto kPauseAfterFailure = std::chrono::seconds(1);

}  // namespace

std::vector<std::string> packEvents(const std::string& tag, const std::vector<std::string>& events) {
    std::vector<std::string> payloads;
    std::string payload = tag;
    for (const auto& event : events) {
        // An event that passes this check fits a fresh payload, so the flush below never pushes a
        // bare tag.
        if (tag.size() + 1 + event.size() > kMaxChannelPayload) continue;
        if (payload.size() + 1 + event.size() > kMaxChannelPayload) {
            payloads.push_back(std::exchange(payload, tag));
        }
        payload += '\n';
        payload += event;
    }
    if (payload.size() > tag.size()) payloads.push_back(std::move(payload));
    return payloads;
}

std::vector<std::string> unpackEvents(const std::string& payload, const std::string& ownTag) {
    std::vector<std::string> events;
    std::size_t start = payload.find('\n');
    // The whole first line is compared with the tag. With the own tag "B", the payload "A\nx\ny"
    // yields x and y, while "B\nx" yields nothing.
    if (start == std::string::npos || payload.compare(0, start, ownTag) == 0) return events;
    while (start != std::string::npos) {
        const std::size_t end = payload.find('\n', start + 1);
        std::string event = payload.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        if (!event.empty()) events.push_back(std::move(event));
        start = end;
    }
    return events;
}

EventRelay::EventRelay(SqlDatabase& db, EventHub& hub, std::function<void(const std::string&)> log)
    : hub_(hub), log_(std::move(log)), tag_(newToken().substr(0, 16)) {
    channel_ = db.openChannel(
        kChannel, [this](const std::string& payload) { hub_.publish(unpackEvents(payload, tag_)); }, log_);
    if (channel_) sender_ = std::thread([this] { sendLoop(); });
}

// The sender uses the channel, so it is stopped and joined before the channel is released.
EventRelay::~EventRelay() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    waiting_.notify_one();
    if (sender_.joinable()) sender_.join();
    channel_.reset();
}

void EventRelay::publish(const std::vector<std::string>& events) {
    hub_.publish(events);
    if (!channel_ || events.empty()) return;
    {
        std::lock_guard lock(mutex_);
        for (const auto& event : events) {
            outgoing_.push_back(event);
            outgoingBytes_ += event.size();
        }
        // The byte count matches the queued texts, so it reaches zero with the last of them and
        // front() is not called on an empty queue.
        while (outgoingBytes_ > kMaxOutgoingBytes) {
            outgoingBytes_ -= outgoing_.front().size();
            outgoing_.pop_front();
        }
    }
    waiting_.notify_one();
}

void EventRelay::sendLoop() {
    bool failing = false;
    for (;;) {
        std::vector<std::string> events;
        {
            std::unique_lock lock(mutex_);
            waiting_.wait(lock, [this] { return stopping_ || !outgoing_.empty(); });
            // Stopping wins over waiting events: whatever is still queued is left unsent, so
            // shutdown does not depend on draining it.
            if (stopping_) return;
            // The batch is moved out under the lock and sent without it, so publish() can go on
            // queueing during a slow send.
            events.assign(std::make_move_iterator(outgoing_.begin()), std::make_move_iterator(outgoing_.end()));
            outgoing_.clear();
            outgoingBytes_ = 0;
        }
        try {
            channel_->send(packEvents(tag_, events));
            if (failing) log_("flashvurn480-records: live events reach the other instances again");
            failing = false;
        } catch (const SqlError& e) {
            // Logged only when the state changes: one line when sending starts to fail, one when
            // it works again. The failed batch is not queued again.
            if (!failing)
                log_(std::string("flashvurn480-records: live events do not reach the other instances: ") + e.what());
            failing = true;
            std::unique_lock lock(mutex_);
            // Waiting on the condition rather than sleeping lets the destructor end the pause
            // early; new events wake it too, but the predicate keeps it waiting.
            waiting_.wait_for(lock, kPauseAfterFailure, [this] { return stopping_; });
        }
    }
}

}  // namespace vurn::records
