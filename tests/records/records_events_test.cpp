// The live events through the service as a process on each database:
// stations post, boards follow the stream, who may do which, bad bodies,
// a revoked viewer, the boards' cap, the stop, and the stations' last-seen
// times. Across instances on PostgreSQL: RecordsPostgres below.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <regex>
#include <thread>

#include "event_stream.h"
#include "records_service.h"

namespace vurn::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Follows live events from a station's post to the boards that watch. Tests post batches over
// HTTP, while each EventStream collects on its own thread what the service passes on; as the two
// run apart, a test waits for the hello before it posts and then for a number of events, instead
// of looking at once. The RecordsEvents tests use one service per test on each database. The
// RecordsPostgres tests run two services on one PostgreSQL and are skipped where the environment
// names none.
constexpr const char* kEvents = "/api/v1/events";

// The default record_id is made anew at each call, so events built without one belong to different
// runs.
json stepEvent(const std::string& port, int step, const std::string& recordId = newUuid()) {
    return {{"event", "step"},     {"port", port},         {"record_id", recordId},
            {"time", "2026-12-18T13:01:02.345Z"}, {"step", step}, {"text", "Flash programming"}};
}

// One event of each kind the front ends send, in a run's order.
json oneRun(const std::string& port) {
    // One id for all six events, the result included: it is what ties them to a single run.
    const std::string id = newUuid();
    // The result event is a whole record with `event` and `port` set on top and its record_id
    // replaced by the run's.
    json result = sampleRecord();
    result["event"] = "result";
    result["port"] = port;
    result["record_id"] = id;
    return json::array({
        stepEvent(port, 7, id),
        {{"event", "question"}, {"port", port}, {"record_id", id}, {"caption", "Warning"}, {"text", "Continue ?"}},
        {{"event", "answer"}, {"port", port}, {"record_id", id}, {"answer", "yes"}, {"by", "--yes"}},
        {{"event", "progress"}, {"port", port}, {"record_id", id}, {"percent", 3}, {"bytes_per_second", nullptr},
         {"seconds_left", nullptr}},
        {{"event", "isp"}, {"port", port}, {"record_id", id}, {"text", "ISP programming completed"}, {"colour", "lime"}},
        result,
    });
}

// At least, not exactly: several events may arrive between two looks at the list, and a wait for
// the exact number could miss it.
auto countAtLeast(std::size_t n) {
    return [n](const EventStream::Events& events) { return events.size() >= n; };
}

// The station posts and the viewer's boards listen; both tokens are fresh for each test, and their
// names are kept unique for databases that outlive it.
class RecordsEvents : public ::testing::TestWithParam<std::string> {
protected:
    RecordsEvents() : dir_("records_events_"), database_(databaseUrl(GetParam(), dir_)) {
        station_ = uniqueName("station");
        stationToken_ = addToken("add-station", station_, database_, dir_);
        viewerToken_ = addToken("add-viewer", uniqueName("viewer"), database_, dir_);
        service_ = std::make_unique<RunningService>(dir_, database_);
    }

    // The usual answer is 202, not 200: the events are taken to be passed on, and the body tells
    // how many were accepted and how many dropped.
    json postEvents(const json& events, int status = 202) {
        const auto res = service_->post(stationToken_, events.dump(), kEvents);
        EXPECT_TRUE(res);
        if (!res) return {};
        EXPECT_EQ(res->status, status) << res->body;
        return json::parse(res->body, nullptr, false);
    }

    // Comes back after the hello, so events posted from then on find the board connected. Without
    // a hello the failure is noted and the stream returned anyway, so the test goes on to its own
    // checks.
    std::unique_ptr<EventStream> board() {
        auto stream = std::make_unique<EventStream>(service_->port(), viewerToken_);
        EXPECT_TRUE(stream->waitForHello()) << stream->status() << " " << stream->body();
        return stream;
    }

    // service_ is declared last and so goes first, before its directory. The boards are locals of
    // the tests and are gone before either.
    TempDir dir_;
    std::string database_;
    std::string station_, stationToken_, viewerToken_;
    std::unique_ptr<RunningService> service_;
};

// Nine bad events in the middle of a good run and a tenth behind it must leave no trace: both
// boards get the good ones unchanged and in order, apart from the station.
TEST_P(RecordsEvents, EveryBoardGetsTheGoodEventsInOrderWithTheTokensStation) {
    auto first = board();
    auto second = board();
    // regex_match takes the whole string, so the time must have exactly three decimals and end in
    // Z.
    const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    EXPECT_TRUE(std::regex_match(first->hello()->value("server_time", ""), rfc3339)) << *first->hello();

    json run = oneRun("/dev/ttyUSB0");
    run[0]["station"] = "someone-else";  // a station cannot speak for another
    json batch = run;
    // Each dropped, the rest passed on.
    const json bad[] = {
        5,
        "step",
        json::array({stepEvent("p", 1)}),
        {{"event", "finished"}, {"port", "p"}},
        {{"port", "p"}, {"step", 1}},
        {{"event", "step"}, {"step", 1}},
        {{"event", "step"}, {"port", 7}},
        {{"event", "step"}, {"port", std::string(201, 'p')}},
        {{"event", "step"}, {"port", "p"}, {"text", std::string(8000, 'x')}},
    };
    // Each goes in at the same place, behind the run's third event, so the good events stand on
    // both sides of the bad ones.
    for (const auto& event : bad) batch.insert(batch.begin() + 3, event);
    json deep = stepEvent("p", 1);
    json nested = json::array();
    // The empty array is wrapped a hundred times, which makes 101 levels. Apart from this field
    // the event is a good one.
    for (int i = 0; i < 100; ++i) nested = json::array({nested});
    deep["extra"] = nested;
    batch.push_back(deep);
    // 200 characters is the longest port accepted; the same with 201 is among the bad ones above.
    const json longest = stepEvent(std::string(200, 'p'), 2);
    batch.push_back(longest);

    // The six events of the run and the longest one make 7 accepted; the nine bad ones and the
    // deep one make 10 dropped.
    EXPECT_EQ(postEvents(batch), (json{{"accepted", run.size() + 1}, {"dropped", std::size(bad) + 1}}));
    json expected = run;
    expected.push_back(longest);
    // Also overwrites the "someone-else" that the first event claimed.
    for (auto& event : expected) event["station"] = station_;
    for (auto* stream : {first.get(), second.get()}) {
        ASSERT_TRUE(stream->waitFor(countAtLeast(expected.size()))) << stream->body();
        EXPECT_EQ(json(stream->events()), expected);
    }
    // Nothing of it became a record.
    EXPECT_TRUE(readBack(*service_, viewerToken_, "station=" + station_).empty());
}

// The same rule as for records: 401 for a token that isn't valid, 403 for a valid one of the wrong
// kind, here over posting, following and listing the stations.
TEST_P(RecordsEvents, OnlyAStationPostsAndOnlyAViewerFollows) {
    const std::string revokedStationName = uniqueName("gone"), revokedViewerName = uniqueName("gone");
    const std::string revokedStation = addToken("add-station", revokedStationName, database_, dir_);
    const std::string revokedViewer = addToken("add-viewer", revokedViewerName, database_, dir_);
    for (const auto& name : {revokedStationName, revokedViewerName})
        ASSERT_EQ(runRecords({"revoke", name, "--database", database_}, dir_).exitCode, 0);
    const std::string unknown(64, 'f');
    enum What { Post, Stream, Stations };
    struct Case {
        const char* who;
        std::string token;
        What what;
        int status;
    };
    const Case cases[] = {
        {"no token, post", "", Post, 401},
        {"no token, stream", "", Stream, 401},
        {"no token, stations", "", Stations, 401},
        {"unknown token, post", unknown, Post, 401},
        {"unknown token, stream", unknown, Stream, 401},
        {"revoked station, post", revokedStation, Post, 401},
        {"revoked viewer, stream", revokedViewer, Stream, 401},
        {"revoked viewer, stations", revokedViewer, Stations, 401},
        {"viewer posts", viewerToken_, Post, 403},
        {"station follows", stationToken_, Stream, 403},
        {"station lists stations", stationToken_, Stations, 403},
        {"station posts", stationToken_, Post, 202},
        {"viewer follows", viewerToken_, Stream, 200},
        {"viewer lists stations", viewerToken_, Stations, 200},
    };
    const std::string events = json::array({stepEvent("p", 1)}).dump();
    for (const auto& c : cases) {
        int status = 0;
        std::string body;
        if (c.what == Stream) {
            EventStream stream(service_->port(), c.token);
            status = stream.status();
            // A refusal's text may still be on its way when its status is known, so the end is
            // awaited before the body is read. A stream that was accepted stays open, and waiting
            // for its end would just use up the timeout.
            if (status != 200) {
                EXPECT_TRUE(stream.waitForEnd()) << c.who;
            }
            body = stream.body();
        } else {
            const auto res = c.what == Post ? service_->post(c.token, events, kEvents)
                                            : service_->get(c.token, "/api/v1/stations");
            ASSERT_TRUE(res) << c.who;
            status = res->status;
            body = res->body;
        }
        EXPECT_EQ(status, c.status) << c.who << ": " << body;
        // contains() gives false for anything that is no object, a body that failed to parse among
        // them, so this checks the form of the refusal as well.
        if (status >= 400) {
            EXPECT_TRUE(json::parse(body, nullptr, false).contains("error")) << c.who << ": " << body;
        }
    }
}

// The board is opened before the bad bodies are sent, so it would receive whatever slipped
// through.
TEST_P(RecordsEvents, BadBodiesAreRefusedWithWhyAndPassNothingOn) {
    auto stream = board();
    std::string oversized = "[";
    while (oversized.size() <= 1024 * 1024) oversized += stepEvent("p", 1).dump() + ",";
    oversized.back() = ']';
    // One more than the limit. The objects are empty, but their number is what must be refused:
    // the answer is 400, not 202 with 1001 dropped.
    json tooMany = json::array();
    for (int i = 0; i < 1001; ++i) tooMany.push_back(json::object());
    struct Case {
        const char* what;
        std::string body;
        int status;
        const char* says;
    };
    // As with records, an array is accepted even if its elements are not: the deep nesting is one
    // dropped event in a good batch, and an empty array is a batch of none.
    const Case cases[] = {
        {"not JSON", "[{\"event\":", 400, "not JSON"},
        {"empty", "", 400, "not JSON"},
        {"not UTF-8", "[\"\xfe\"]", 400, "not UTF-8"},
        {"one event, not an array", stepEvent("p", 1).dump(), 400, "JSON array"},
        {"over 1000 events", tooMany.dump(), 400, "at most 1000 events"},
        {"over 1 MiB", oversized, 413, "over 1 MiB"},
        {"nested a hundred thousand deep", std::string(100000, '[') + std::string(100000, ']'), 202, ""},
        {"an empty array", "[]", 202, ""},
    };
    for (const auto& c : cases) {
        const auto res = service_->post(stationToken_, c.body, kEvents);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body.substr(0, 200);
        const auto answer = json::parse(res->body, nullptr, false);
        if (*c.says) {
            EXPECT_NE(answer.value("error", "").find(c.says), std::string::npos) << c.what << ": " << res->body;
        }
    }
    // Sent as a form (curl's default for --data), a body over 8 KiB is
    // refused by the type, not the size.
    httplib::Client client("127.0.0.1", service_->port());
    // The spaces behind the array keep the JSON valid and bring the body over 8 KiB, still far
    // below the 1 MiB that a JSON body may have.
    const auto form = client.Post(kEvents, {{"Authorization", "Bearer " + stationToken_}},
                                  json::array({stepEvent(std::string(200, 'p'), 1)}).dump() + std::string(9000, ' '),
                                  "application/x-www-form-urlencoded");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 413);
    // The status alone would send the reader looking at the size; the text has to name the header
    // that cures it.
    EXPECT_NE(form->body.find("Content-Type: application/json"), std::string::npos) << form->body;
    // The stream stays up and has had nothing but what comes now.
    postEvents(json::array({stepEvent("after", 1)}));
    // Events keep their order, so one let through from the bodies above would stand ahead of
    // "after".
    ASSERT_TRUE(stream->waitFor(countAtLeast(1)));
    EXPECT_EQ(stream->events().size(), 1u);
    EXPECT_EQ(stream->events()[0]["port"], "after");
}

// The token is checked when a stream opens, but a board may stay connected for days, so a
// revocation has to reach streams that are already open.
TEST_P(RecordsEvents, ARevokedViewersStreamEndsWithinSeconds) {
    const std::string name = uniqueName("wall");
    const std::string token = addToken("add-viewer", name, database_, dir_);
    EventStream stream(service_->port(), token);
    ASSERT_TRUE(stream.waitForHello());
    ASSERT_EQ(runRecords({"revoke", name, "--database", database_}, dir_).exitCode, 0);
    // Taken when the revoke command has finished, so its own running time doesn't count against
    // the service.
    const auto revoked = std::chrono::steady_clock::now();
    // The wait is longer than the limit checked next, so a stream that ends late can be told from
    // one that doesn't end.
    EXPECT_TRUE(stream.waitForEnd(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - revoked, 5s);
    // Another viewer's stream goes on.
    auto other = board();
    postEvents(json::array({stepEvent("p", 1)}));
    EXPECT_TRUE(other->waitFor(countAtLeast(1)));
}

TEST_P(RecordsEvents, BoardsOverTheCapAreRefusedAndStationsStillPost) {
    std::vector<std::unique_ptr<EventStream>> boards;
    // board() waits for each hello, so all 32 places are really taken before the next one asks.
    for (int i = 0; i < 32; ++i) boards.push_back(board());
    EventStream over(service_->port(), viewerToken_);
    EXPECT_EQ(over.status(), 503);
    // The refusal ends by itself; after that its text is complete and can be searched.
    EXPECT_TRUE(over.waitForEnd());
    EXPECT_NE(over.body().find("32 boards are connected"), std::string::npos) << over.body();
    // Every board holds a thread; the stations' requests have their own.
    for (int i = 0; i < 20; ++i) postEvents(json::array({stepEvent("p", i)}));
    // Also shows that the refused 33rd board cost the others nothing: each of the 32 gets the 20
    // events.
    for (auto& stream : boards) EXPECT_TRUE(stream->waitFor(countAtLeast(20)));
}

// A board that reads a trickle, as a wall screen's browser on a weak link:
// never stalled long enough for the service to give up on it, always behind.
class TrickleBoard {
public:
    // The small receive buffer is set before connecting, so that the window offered to the service
    // is small from the start. Otherwise the kernel would take in much of the backlog and the
    // service would hardly notice the slow reader.
    TrickleBoard(int port, const std::string& token) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        const int small = 4096;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string request = "GET /api/v1/events/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                    token + "\r\n\r\n";
        // A connection that fails or a request sent in part leaves connected_ false. The reader is
        // started either way, so the destructor has a thread to join.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::send(fd_, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size());
        // At most 1 KiB every 20 ms, which is some 50 KiB a second.
        reader_ = std::thread([this] {
            char buffer[1024];
            // The pace of a slow reader, not a wait for anything.
            while (!stopping_ && ::recv(fd_, buffer, sizeof buffer, 0) > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    }
    ~TrickleBoard() {
        // The flag stops a reader that sleeps, and the shutdown wakes one that is blocked in recv.
        // The socket is closed after the join, because a closed descriptor's number could be given
        // to another connection while the reader still used it.
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        reader_.join();
        ::close(fd_);
    }
    bool connected() const { return connected_; }

private:
    int fd_;
    bool connected_ = false;
    // Set by the thread that destroys the board and read by the reader, hence atomic.
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

#if defined(__SANITIZE_ADDRESS__)
// The test still runs under AddressSanitizer; it leaves out the comparison of memory and nothing
// else.
constexpr bool kResidentMemoryTellsGrowth = false;
#else
constexpr bool kResidentMemoryTellsGrowth = true;
#endif

TEST_P(RecordsEvents, ASlowBoardHoldsUpNoOneAndCostsBoundedMemory) {
    // One malloc arena in the service: glibc gives each new request thread an
    // arena of its own, up to eight per core of the machine, so on a machine
    // of many cores the first half's posts left many of the 96 request
    // threads without one yet, and their first posts in the second half grew
    // the service by some 5 MiB (15 cores, six runs of six) with the queue
    // bounded as it should be. The queue's bound is what is measured here;
    // with one arena lifting that bound shows as 18 MiB, keeping it under 4.
    service_ = std::make_unique<RunningService>(dir_, database_, std::vector<std::string>{},
                                                std::vector<std::string>{"MALLOC_ARENA_MAX=1"});
    auto reading = board();
    TrickleBoard slow(service_->port(), viewerToken_);
    ASSERT_TRUE(slow.connected());
    // Some 14 MB of events pass by, each batch read by the reading board
    // before the next is sent; the slow board's queue keeps 1 MiB of them.
    constexpr int kBatches = 200, kEach = 100;
    json batch = json::array();
    for (int i = 0; i < kEach; ++i) {
        json event = stepEvent("/dev/ttyUSB" + std::to_string(i % 16), i);
        event["text"] = std::string(700, 't');
        batch.push_back(event);
    }
    const std::string body = batch.dump();
    long halfway = 0;
    for (int b = 1; b <= kBatches; ++b) {
        const auto res = service_->post(stationToken_, body, kEvents);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 202);
        ASSERT_TRUE(reading->waitFor(countAtLeast(static_cast<std::size_t>(b * kEach)))) << "batch " << b;
        if (b == kBatches / 2) halfway = service_->memoryKiB("VmRSS");
    }
    EXPECT_EQ(reading->events().size(), static_cast<std::size_t>(kBatches * kEach));
    // The memory the first half has settled on carries the second: the
    // slow board's queue no longer grows. Not under AddressSanitizer, whose
    // allocator keeps freed memory aside (measured: 34 MiB more, its
    // quarantine off, 179 MiB with it): the plain builds check it.
    if (kResidentMemoryTellsGrowth) {
        const long grown = service_->memoryKiB("VmRSS") - halfway;
        EXPECT_LT(grown, 4 * 1024) << "KiB, while " << kBatches / 2 * body.size() / 1024 << " KiB of events passed";
    }
    EXPECT_EQ(service_->get("", "/healthz")->status, 200);
}

// An open stream has no end of its own, so the service must cut it when asked to stop; waiting for
// the boards to leave would use up the 5 seconds given to terminate().
TEST_P(RecordsEvents, StopEndsTheStreamsAtOnce) {
    auto first = board();
    auto second = board();
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(service_->terminate(5s), 0) << service_->log();
    // The process has already exited by now, so the boards need a moment to notice and no more.
    EXPECT_TRUE(first->waitForEnd(1s));
    EXPECT_TRUE(second->waitForEnd(1s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
}

// Three stations are compared: one that has posted has a time, one that hasn't is listed with
// null, and a revoked one isn't listed at all.
TEST_P(RecordsEvents, StationsShowWhenTheyWereLastSeenAcrossARestart) {
    const std::string quiet = uniqueName("quiet"), gone = uniqueName("gone");
    addToken("add-station", quiet, database_, dir_);
    addToken("add-station", gone, database_, dir_);
    ASSERT_EQ(runRecords({"revoke", gone, "--database", database_}, dir_).exitCode, 0);
    // Asks afresh at each call and goes through service_, so after the restart the same lambda
    // reaches the new process.
    const auto stations = [&] {
        std::map<std::string, json> seen;
        const auto res = service_->get(viewerToken_, "/api/v1/stations");
        EXPECT_TRUE(res && res->status == 200);
        const json answer = json::parse(res->body);
        for (const auto& station : answer["stations"])
            seen[station["station"].get<std::string>()] = station["last_seen"];
        return seen;
    };
    postEvents(json::array({stepEvent("p", 1)}));
    const auto before = stations();
    ASSERT_TRUE(before.count(station_)) << json(before);
    EXPECT_TRUE(std::regex_match(before.at(station_).get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << before.at(station_);
    ASSERT_TRUE(before.count(quiet));
    EXPECT_TRUE(before.at(quiet).is_null());
    EXPECT_FALSE(before.count(gone));
    // Kept in the database, not in the service.
    service_->kill();
    // The new service is started before the assignment destroys the old object, so without the
    // kill above both would run at once. It gets the same database, the one place the time can
    // come from.
    service_ = std::make_unique<RunningService>(dir_, database_);
    const auto after = stations();
    // Equal to the millisecond: starting up neither clears the time nor sets a new one.
    EXPECT_EQ(after.at(station_), before.at(station_));
    EXPECT_TRUE(after.at(quiet).is_null());
}

INSTANTIATE_TEST_SUITE_P(Databases, RecordsEvents, ::testing::ValuesIn(testDatabases()),
                         [](const auto& info) { return info.param; });

// Needs the records test stage's PostgreSQL.
struct SharedPostgres {
    // Where a variable isn't set, getenv gives null, and the tests that need it skip themselves.
    const char* uri = std::getenv("FLASHVURN480_RECORDS_TEST_POSTGRES");
    // A shell command, run as it stands, that restarts the server.
    const char* restart = std::getenv("FLASHVURN480_RECORDS_TEST_POSTGRES_RESTART");
};

// Instance A gets the posts and each instance has a board, so an event reaches one board directly
// and the other through PostgreSQL. Both must see the same events, in the same order and once.
TEST(RecordsPostgres, ABoardOnOneInstanceSeesAStationPostingToAnotherOnce) {
    const SharedPostgres pg;
    if (!pg.uri) GTEST_SKIP() << "needs the records test stage's PostgreSQL";
    TempDir dir("records_pg_events_");
    const std::string stationToken = addToken("add-station", uniqueName("station"), pg.uri, dir);
    const std::string viewerToken = addToken("add-viewer", uniqueName("viewer"), pg.uri, dir);
    RunningService a(dir, pg.uri), b(dir, pg.uri);
    // Declared after the services, so the boards are disconnected before these are stopped.
    EventStream onA(a.port(), viewerToken), onB(b.port(), viewerToken);
    ASSERT_TRUE(onA.waitForHello());
    ASSERT_TRUE(onB.waitForHello());
    // Enough events to need several notifications, one of them near the size limit.
    json events = json::array();
    // The step is the event's index, which lets the boards' lists be checked for order and gaps.
    for (int i = 0; i < 300; ++i) events.push_back(stepEvent("/dev/ttyUSB" + std::to_string(i % 16), i));
    // PostgreSQL by default takes notifications of less than 8000 bytes, so this text and the
    // event's other fields just fit into one.
    events[150]["text"] = std::string(7600, 'x');
    const auto res = a.post(stationToken, events.dump(), kEvents);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 202) << res->body;
    ASSERT_EQ(json::parse(res->body)["accepted"], 300);
    for (auto* stream : {&onA, &onB}) {
        ASSERT_TRUE(stream->waitFor(countAtLeast(300))) << stream->events().size();
        const auto got = stream->events();
        // Position i must hold step i: an event lost, doubled or moved would put the rest out of
        // line.
        for (int i = 0; i < 300; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)]["step"], i);
    }
    // And back the other way; nobody hears an event twice.
    ASSERT_EQ(b.post(stationToken, json::array({stepEvent("back", 1)}).dump(), kEvents)->status, 202);
    for (auto* stream : {&onA, &onB}) ASSERT_TRUE(stream->waitFor(countAtLeast(301)));
    // An event heard twice would be the 302nd. The half second gives it time to arrive at either
    // board, which is why a millisecond is enough for the second.
    EXPECT_FALSE(onA.waitFor(countAtLeast(302), 500ms));
    EXPECT_FALSE(onB.waitFor(countAtLeast(302), 1ms));
}

// The board stays connected to B throughout; what breaks is B's own connection to PostgreSQL,
// which it must restore without being restarted.
TEST(RecordsPostgres, InstancesHearEachOtherAgainAfterPostgresRestarts) {
    const SharedPostgres pg;
    if (!pg.uri || !pg.restart) GTEST_SKIP() << "needs the records test stage's PostgreSQL";
    TempDir dir("records_pg_listen_");
    const std::string stationToken = addToken("add-station", uniqueName("station"), pg.uri, dir);
    const std::string viewerToken = addToken("add-viewer", uniqueName("viewer"), pg.uri, dir);
    RunningService a(dir, pg.uri), b(dir, pg.uri);
    EventStream onB(b.port(), viewerToken);
    ASSERT_TRUE(onB.waitForHello());
    ASSERT_EQ(std::system(pg.restart), 0);
    // Events sent while the listener finds its way back may be lost (they
    // are best effort): posted again until one arrives.
    bool heard = false;
    // At most 100 rounds of 200 ms, some 20 seconds. The answer to the post is not looked at,
    // because A has lost its connections too and may fail at first.
    for (int attempt = 0; attempt < 100 && !heard; ++attempt) {
        a.post(stationToken, json::array({stepEvent("p", attempt)}).dump(), kEvents);
        heard = onB.waitFor(countAtLeast(1), 200ms);
    }
    EXPECT_TRUE(heard) << b.log();
    // Both lines are needed to know that the connection was really lost and found again; an event
    // that arrived would not prove that the restart had been noticed.
    EXPECT_NE(b.log().find("live events from other instances stopped"), std::string::npos) << b.log();
    EXPECT_NE(b.log().find("flow again"), std::string::npos) << b.log();
}

}  // namespace
}  // namespace vurn::test
