#pragma once
// A board as the tests (and the board-latency benchmark) meet the service:
// GET /api/v1/events/stream on a thread of its own, the Server-Sent Events
// taken apart as they arrive, and waits until something has come.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace vurn::test {

class EventStream {
public:
    using Events = std::vector<nlohmann::json>;
    // Each event's data as it arrives, on the stream's thread: given one,
    // the stream keeps no events itself (a benchmark's board takes
    // thousands a second).
    using OnEvent = std::function<void(const std::string& data)>;

    EventStream(int port, const std::string& token, OnEvent onEvent = nullptr);
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // The answer's status once it came (0: none within `timeout`).
    int status(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Until the hello has come; false when the stream was refused or ended first.
    bool waitForHello(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Until `done` holds for the events so far (the hello aside); false at the timeout.
    bool waitFor(const std::function<bool(const Events&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Until the service has ended the stream; false at the timeout.
    bool waitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    Events events();
    std::optional<nlohmann::json> hello();
    std::vector<std::string> comments();  // ": ..." lines, keepalives among them
    std::string body();                   // as it came, for a refusal's text

private:
    void take(const char* data, std::size_t size);

    httplib::Client client_;
    OnEvent onEvent_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int status_ = 0;
    bool ended_ = false, stopping_ = false;
    std::string body_, pending_;
    std::optional<nlohmann::json> hello_;
    Events events_;
    std::vector<std::string> comments_;
    std::thread thread_;
};

}  // namespace vurn::test
