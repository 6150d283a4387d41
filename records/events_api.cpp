#include "events_api.h"

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "api_access.h"
#include "event_check.h"
#include "event_hub.h"
#include "event_relay.h"
#include "record_store.h"
#include "tokens.h"
#include "utc_time.h"

namespace vurn::records {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A station's last-seen time is written at most this often: a station
// posts about ten times a second while it works.
constexpr auto kSeenEvery = std::chrono::seconds(5);
// A board hears something at least this often, so that it (and any proxy
// on the way) knows the stream is alive.
constexpr auto kKeepaliveEvery = std::chrono::seconds(15);
// A board's events are let gather this long after the first, so that a
// board gets a busy site's events in a few writes a second rather than
// one per station's request.
constexpr auto kBoardGather = std::chrono::milliseconds(40);
// A board's viewer token is checked again this often: a revoked one's
// stream ends within it.
constexpr auto kTokenCheckEvery = std::chrono::seconds(2);

// When this instance last wrote each station's last-seen time.
class SeenTimes {
public:
    bool due(const std::string& station) {
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        auto [at, fresh] = written_.try_emplace(station, now);
        if (!fresh && now - at->second < kSeenEvery) return false;
        at->second = now;
        return true;
    }

private:
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> written_;
};

void postEvents(const httplib::Request& req, httplib::Response& res, RecordStore& store, EventRelay& relay,
                SeenTimes& seen) {
    const auto station = caller(req, res, store, Role::Station);
    if (!station) return;
    auto batch = checkEvents(req.body, station->name);
    if (!batch.error.empty()) return refuse(res, 400, batch.error);
    // The database first: a 503 from it then means nothing was passed on,
    // and the station's resend shows no board an event twice.
    if (seen.due(station->name)) store.markSeen(station->name, utcNowMillis());
    relay.publish(batch.events);
    answer(res, 202, {{"accepted", batch.events.size()}, {"dropped", batch.dropped}});
}

// One board's stream, from its first write to its end.
struct BoardStream {
    std::shared_ptr<BoardQueue> queue;
    std::string tokenHash;
    bool greeted = false;
    Clock::time_point lastWrite = Clock::now();
    Clock::time_point nextTokenCheck = Clock::now() + kTokenCheckEvery;
};

std::string hello() {
    return "event: hello\ndata: " + json{{"server_time", utcNowMillis()}}.dump() + "\n\n";
}

// One turn of a board's stream: the events waiting, a keepalive, or its
// end. False when the board has gone (httplib then drops the connection).
bool streamTurn(BoardStream& board, httplib::DataSink& sink, RecordStore& store) {
    const auto write = [&](const std::string& text) {
        board.lastWrite = Clock::now();
        return sink.write(text.data(), text.size());
    };
    if (!board.greeted) {
        board.greeted = true;
        return write(hello());
    }
    auto taken = board.queue->take(std::min(board.lastWrite + kKeepaliveEvery, board.nextTokenCheck), kBoardGather);
    if (taken.closed) {
        sink.done();
        return true;
    }
    if (taken.dropped > 0)
        taken.text.insert(0, ": " + std::to_string(taken.dropped) +
                                 " events dropped, the oldest: this board read more slowly than they came\n\n");
    if (!taken.text.empty() && !write(taken.text)) return false;
    const auto now = Clock::now();
    if (now >= board.nextTokenCheck) {
        board.nextTokenCheck = now + kTokenCheckEvery;
        try {
            if (!store.holderOf(board.tokenHash)) {
                sink.done();
                return true;
            }
        } catch (const SqlError&) {
            // The database is away for a moment: the board keeps its events.
        }
    }
    if (now - board.lastWrite >= kKeepaliveEvery) return write(": keepalive\n\n");
    return true;
}

void streamEvents(const httplib::Request& req, httplib::Response& res, RecordStore& store, EventHub& hub) {
    const std::string token = bearerToken(req);
    if (!holderFor(token, res, store, Role::Viewer)) return;
    auto board = std::make_shared<BoardStream>();
    board->queue = hub.join();
    if (!board->queue) {
        res.set_header("Retry-After", "10");
        return refuse(res, 503,
                      hub.closed() ? "the service is stopping; connect again in a moment"
                                   : std::to_string(hub.maxBoards()) +
                                         " boards are connected, the most this service serves at once; close one,"
                                         " or connect this board to another instance on the same PostgreSQL");
    }
    board->tokenHash = tokenHash(token);
    res.set_header("Cache-Control", "no-store");
    // A proxy on the way passes each event at once rather than gathering them.
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider("text/event-stream", [board, &store](std::size_t, httplib::DataSink& sink) {
        return streamTurn(*board, sink, store);
    });
}

void getStations(const httplib::Request& req, httplib::Response& res, RecordStore& store) {
    if (!caller(req, res, store, Role::Viewer)) return;
    json stations = json::array();
    for (const auto& station : store.stations())
        stations.push_back({{"station", station.station},
                            {"last_seen", station.lastSeen ? json(*station.lastSeen) : json()}});
    answer(res, 200, {{"stations", std::move(stations)}});
}

}  // namespace

void installEventsApi(httplib::Server& server, RecordStore& store, EventHub& hub, EventRelay& relay) {
    auto seen = std::make_shared<SeenTimes>();
    server.Post("/api/v1/events", [&store, &relay, seen](const httplib::Request& req, httplib::Response& res) {
        postEvents(req, res, store, relay, *seen);
    });
    server.Get("/api/v1/events/stream", [&store, &hub](const httplib::Request& req, httplib::Response& res) {
        streamEvents(req, res, store, hub);
    });
    server.Get("/api/v1/stations",
               [&store](const httplib::Request& req, httplib::Response& res) { getStations(req, res, store); });
}

}  // namespace vurn::records
