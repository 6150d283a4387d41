/*
 * Reads a server-sent event stream from a local HTTP service on a thread of its own and lets a
 * test wait for what arrives. The reader thread cuts the bytes into events and stores them, or
 * hands them to a callback if one was given. One mutex guards the shared results, and a condition
 * variable wakes the waiting calls at each change. Destruction stops the request and joins the
 * thread.
 */
#include "event_stream.h"

namespace vurn::test {

using nlohmann::json;

EventStream::EventStream(int port, const std::string& token, OnEvent onEvent)
    : client_("127.0.0.1", port), onEvent_(std::move(onEvent)) {
    // The service writes at least a keepalive every 15 s.
    client_.set_read_timeout(40, 0);
    // The token is captured by copy, as the caller's string may be gone before the thread reads
    // it.
    thread_ = std::thread([this, token] {
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        client_.Get(
            "/api/v1/events/stream", headers,
            [this](const httplib::Response& res) {
                std::lock_guard lock(mutex_);
                status_ = res.status;
                changed_.notify_all();
                return true;
            },
            [this](const char* data, std::size_t size) {
                take(data, size);
                std::lock_guard lock(mutex_);
                return !stopping_;
            });
        // Reached however the request ends, even if no connection was made; status_ is then still
        // 0.
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    });
}

EventStream::~EventStream() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    client_.stop();
    thread_.join();
}

// Chunks can split an event anywhere, so pending_ keeps the unfinished tail. "data: 1\n" yields
// nothing until a chunk starting with "\n" completes the block.
void EventStream::take(const char* data, std::size_t size) {
    std::vector<std::string> arrived;
    {
        std::lock_guard lock(mutex_);
        // Enough to show a refusal or the first events; a long stream's
        // whole would grow without end.
        if (body_.size() < 64 * 1024) body_.append(data, size);
        pending_.append(data, size);
        // One event per block, blocks end with an empty line.
        for (std::size_t end; (end = pending_.find("\n\n")) != std::string::npos;) {
            const std::string block = pending_.substr(0, end);
            pending_.erase(0, end + 2);
            std::string name, payload;
            for (std::size_t at = 0; at < block.size();) {
                std::size_t next = block.find('\n', at);
                if (next == std::string::npos) next = block.size();
                const std::string line = block.substr(at, next - at);
                at = next + 1;
                if (line.starts_with(":")) comments_.push_back(line);
                else if (line.starts_with("event: ")) name = line.substr(7);
                else if (line.starts_with("data: ")) payload += line.substr(6);
            }
            // A block of comments alone, such as a keepalive, carries no data and makes no event.
            if (payload.empty()) continue;
            // Parsing without exceptions turns malformed JSON into a discarded value instead of a
            // throw that would end the reader thread.
            if (name == "hello") hello_ = json::parse(payload, nullptr, false);
            else if (onEvent_) arrived.push_back(std::move(payload));
            else events_.push_back(json::parse(payload, nullptr, false));
        }
        changed_.notify_all();
    }
    // Called after the lock is released, so the callback may use the locking getters without
    // deadlock.
    if (onEvent_)
        for (const auto& data : arrived) onEvent_(data);
}

int EventStream::status(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return status_ != 0 || ended_; });
    return status_;
}

bool EventStream::waitForHello(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The end of the stream also ends the wait, so hello_ is checked again.
    return changed_.wait_for(lock, timeout, [this] { return hello_.has_value() || ended_; }) && hello_.has_value();
}

// The predicate runs under mutex_ and must not call this object's locking methods. With a callback
// set, it sees an empty list.
bool EventStream::waitFor(const std::function<bool(const Events&)>& done, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

bool EventStream::waitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return ended_; });
}

EventStream::Events EventStream::events() {
    std::lock_guard lock(mutex_);
    return events_;
}

std::optional<json> EventStream::hello() {
    std::lock_guard lock(mutex_);
    return hello_;
}

std::vector<std::string> EventStream::comments() {
    std::lock_guard lock(mutex_);
    return comments_;
}

std::string EventStream::body() {
    std::lock_guard lock(mutex_);
    return body_;
}

}  // namespace vurn::test
