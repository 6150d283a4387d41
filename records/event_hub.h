#pragma once
// The live events of this service's boards: every event published goes to
// the queue of every board connected here. A board's queue is bounded in
// bytes and drops its oldest events when a board reads too slowly, so a
// stalled board costs a bounded amount of memory and never slows the others
// or the stations.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vurn::records {

class EventHub;

// One connected board's queue; leaves the hub when the last owner drops it.
class BoardQueue {
public:
    struct Take {
        std::string text;         // the events, each framed as "data: ...\n\n"; may be empty
        std::size_t dropped = 0;  // events dropped (oldest first) since the last take
        bool closed = false;      // the hub closes: end the stream
    };

    // Waits until events arrive, the hub closes or `until` passes. Events
    // are let gather for `gather` after the first of them arrived, so that
    // a board busy with many stations gets them in a few writes.
    Take take(std::chrono::steady_clock::time_point until,
              std::chrono::milliseconds gather = std::chrono::milliseconds(0));

    BoardQueue(EventHub& hub, std::size_t maxBytes) : hub_(hub), maxBytes_(maxBytes) {}
    ~BoardQueue();

private:
    friend class EventHub;
    void push(const std::vector<std::shared_ptr<const std::string>>& framed);
    void close();

    EventHub& hub_;
    const std::size_t maxBytes_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    std::chrono::steady_clock::time_point firstQueued_;  // when the queue last stopped being empty
    std::size_t bytes_ = 0, dropped_ = 0;
    bool closed_ = false;
};

class EventHub {
public:
    // `maxBoards`: connected at once; `queueBytes`: of events waiting per board.
    EventHub(std::size_t maxBoards, std::size_t queueBytes) : maxBoards_(maxBoards), queueBytes_(queueBytes) {}

    // A new board's queue; nullptr when `maxBoards` are connected already or
    // the hub is closed.
    std::shared_ptr<BoardQueue> join();
    // Passes events (compact JSON texts) to every board's queue.
    void publish(const std::vector<std::string>& events);
    // Ends every board's stream and lets no new one join (the service stops).
    void close();

    std::size_t maxBoards() const { return maxBoards_; }
    bool closed();

private:
    friend class BoardQueue;
    void leave(BoardQueue* board);

    const std::size_t maxBoards_, queueBytes_;
    std::mutex mutex_;
    std::vector<BoardQueue*> boards_;
    bool closed_ = false;
};

}  // namespace vurn::records
