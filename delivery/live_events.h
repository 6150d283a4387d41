#pragma once
// A station's live events for the line board, sent to the records service as
// they happen: gathered for at most a tenth of a second a request, on a
// thread of their own. Best effort: events are not kept (records are), so a
// service that cannot be reached costs the run nothing, and what waits is
// bounded, the oldest dropped first.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace vurn {

struct LiveEventsSettings {
    std::string server;     // the records service's base address
    std::string tokenFile;  // the station's token
    std::string caFile;     // empty: the system's certificate store
    std::chrono::milliseconds gather{100};    // from the first event waiting to its request
    std::size_t mostWaiting = 2000;           // events kept while a request is under way or refused
    std::size_t mostPerRequest = 1000;        // the service's own limit
    int timeoutSeconds = 5;                   // a board that sees an event later than this gains nothing
    std::chrono::milliseconds firstPause{1000};   // after a failed request, doubling
    std::chrono::milliseconds longestPause{30000};
};

class LiveEvents {
public:
    explicit LiveEvents(LiveEventsSettings settings);
    // Sends what waits once more, briefly, then ends the thread; waits at
    // most a few seconds for a service that does not answer.
    ~LiveEvents();
    LiveEvents(const LiveEvents&) = delete;
    LiveEvents& operator=(const LiveEvents&) = delete;

    // Any thread; never waits for the network. Stamps the event's "time".
    void send(nlohmann::ordered_json event);

    std::size_t sentCount() const { return sent_; }
    std::size_t droppedCount() const { return dropped_; }

private:
    void run();
    bool post(const std::string& body, int timeoutSeconds);

    const LiveEventsSettings settings_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    bool done_ = false;  // the thread has sent its last
    std::deque<nlohmann::ordered_json> waiting_;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
    std::atomic<std::size_t> sent_{0};
    std::atomic<std::size_t> dropped_{0};
    std::string token_;       // read when first needed, again after a refusal
    std::thread thread_;      // last: it starts once everything above is set
};

// "2026-12-18T13:01:02.345Z": now, UTC, to the millisecond.
std::string utcNowMillis();

}  // namespace vurn
