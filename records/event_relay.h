#pragma once
// A station's live events to every board: this instance's boards at once,
// and, on a database that several instances share (PostgreSQL), the other
// instances' boards through the database's channel. Sending to the others
// happens on a thread of its own from a bounded queue, so a slow or lost
// database never holds up a station's request.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "event_hub.h"
#include "sql_database.h"

namespace vurn::records {

// The channel's payload: this instance's tag, then one event per line
// (compact JSON holds no line end). Packs `events` into as few payloads of
// at most kMaxChannelPayload bytes as they fit; an event that cannot fit
// one payload is left out.
std::vector<std::string> packEvents(const std::string& tag, const std::vector<std::string>& events);
// The events of a payload; empty when the payload carries `ownTag` (this
// instance has passed them on itself already) or no tag at all.
std::vector<std::string> unpackEvents(const std::string& payload, const std::string& ownTag);

class EventRelay {
public:
    EventRelay(SqlDatabase& db, EventHub& hub, std::function<void(const std::string&)> log);
    ~EventRelay();

    void publish(const std::vector<std::string>& events);

private:
    void sendLoop();

    EventHub& hub_;
    const std::function<void(const std::string&)> log_;
    const std::string tag_;
    std::unique_ptr<SqlChannel> channel_;
    std::mutex mutex_;
    std::condition_variable waiting_;
    std::deque<std::string> outgoing_;
    std::size_t outgoingBytes_ = 0;
    bool stopping_ = false;
    std::thread sender_;
};

}  // namespace vurn::records
