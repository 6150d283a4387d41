/*
 * Fans published events out to one bounded queue per connected board. publish() frames each event
 * once and pushes shared pointers to it, and take() lets a board's reader wait, gather and drain
 * its queue into one text. Locks are taken hub first, then queue; take() holds only the queue's,
 * so a waiting reader does not block publishing.
 */
#include "event_hub.h"

#include <algorithm>
#include <utility>

namespace vurn::records {

BoardQueue::~BoardQueue() { hub_.leave(this); }

BoardQueue::Take BoardQueue::take(std::chrono::steady_clock::time_point until, std::chrono::milliseconds gather) {
    std::unique_lock lock(mutex_);
    ready_.wait_until(lock, until, [this] { return !queue_.empty() || closed_; });
    // The deadline counts from the first event, not from this call: with a gather of 40 ms, a
    // reader arriving 30 ms after it waits 10 more, and one arriving after 50 ms does not wait.
    // Closing cuts the wait short.
    if (!queue_.empty()) ready_.wait_until(lock, firstQueued_ + gather, [this] { return closed_; });
    Take taken;
    taken.closed = closed_;
    taken.dropped = std::exchange(dropped_, 0);
    taken.text.reserve(bytes_);
    for (const auto& event : queue_) taken.text += *event;
    queue_.clear();
    bytes_ = 0;
    return taken;
}

void BoardQueue::push(const std::vector<std::shared_ptr<const std::string>>& framed) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        wasEmpty = queue_.empty();
        if (wasEmpty) firstQueued_ = std::chrono::steady_clock::now();
        for (const auto& event : framed) {
            queue_.push_back(event);
            bytes_ += event->size();
        }
        // With a limit of 100 bytes, 60 queued and 50 pushed, the 60 go and the 50 stay. An event
        // larger than the limit empties the queue, itself included.
        while (bytes_ > maxBytes_ && !queue_.empty()) {
            bytes_ -= queue_.front()->size();
            queue_.pop_front();
            ++dropped_;
        }
    }
    // A board already woken gathers the rest by itself.
    if (wasEmpty) ready_.notify_one();
}

void BoardQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_one();
}

std::shared_ptr<BoardQueue> EventHub::join() {
    std::lock_guard lock(mutex_);
    if (closed_ || boards_.size() >= maxBoards_) return nullptr;
    auto board = std::make_shared<BoardQueue>(*this, queueBytes_);
    boards_.push_back(board.get());
    return board;
}

// Waits for a running publish() or close(), so the raw pointers they walk stay valid until the
// board is out of the list.
void EventHub::leave(BoardQueue* board) {
    std::lock_guard lock(mutex_);
    boards_.erase(std::remove(boards_.begin(), boards_.end(), board), boards_.end());
}

void EventHub::publish(const std::vector<std::string>& events) {
    if (events.empty()) return;
    // Framed once, shared by every board's queue.
    std::vector<std::shared_ptr<const std::string>> framed;
    framed.reserve(events.size());
    for (const auto& event : events) framed.push_back(std::make_shared<const std::string>("data: " + event + "\n\n"));
    std::lock_guard lock(mutex_);
    for (auto* board : boards_) board->push(framed);
}

void EventHub::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto* board : boards_) board->close();
}

bool EventHub::closed() {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace vurn::records
