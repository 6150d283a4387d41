// A station's live events: gathered into few requests, each stamped with its
// time, and never a cost to the run when the service is away.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "live_events.h"
#include "station_fixture.h"
#include "wait_until.h"

namespace vurn::test {
namespace {

using namespace std::chrono_literals;

class LiveEventsTest : public StationTest {
protected:
    LiveEventsSettings live() const {
        LiveEventsSettings settings;
        settings.server = service_.url();
        settings.tokenFile = tokenFile_;
        return settings;
    }
    static nlohmann::ordered_json step(int n) {
        return {{"event", "step"}, {"port", "/dev/ttyS0"}, {"step", n}, {"text", "step " + std::to_string(n)}};
    }
};

TEST_F(LiveEventsTest, EventsCloseTogetherGoTogetherInOrderWithTheirTime) {
    {
        LiveEvents events(live());
        for (int n = 0; n < 300; ++n) events.send(step(n));
        ASSERT_TRUE(waitUntil([&] { return events.sentCount() == 300; })) << events.sentCount();
        EXPECT_EQ(service_.events().size(), 300u);
        EXPECT_EQ(events.droppedCount(), 0u);
    }
    const auto received = service_.events();
    for (int n = 0; n < 300; ++n) EXPECT_EQ(received[n]["step"], n);
    const std::regex millis(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    EXPECT_TRUE(std::regex_match(received[0]["time"].get<std::string>(), millis)) << received[0]["time"];
    // Gathered for a tenth of a second: not one request an event.
    EXPECT_LE(service_.eventRequests().size(), 20u);
}

// What is sent as the program ends still goes.
TEST_F(LiveEventsTest, TheLastEventsGoAsTheSenderStops) {
    {
        LiveEvents events(live());
        events.send(step(39));
    }
    ASSERT_EQ(service_.events().size(), 1u);
    EXPECT_EQ(service_.events()[0]["step"], 39);
}

// The service away: what waits stays bounded, the oldest dropped,
// and once it is back new events reach it.
TEST_F(LiveEventsTest, AnAbsentServiceCostsNothingAndIsUsedAgainWhenBack) {
    const int port = service_.port();
    service_.stop();
    LiveEventsSettings settings = live();
    settings.mostWaiting = 100;
    settings.firstPause = 50ms;
    settings.longestPause = 100ms;
    LiveEvents events(settings);
    for (int n = 0; n < 5000; ++n) events.send(step(n % 40));
    EXPECT_TRUE(waitUntil([&] { return events.droppedCount() >= 4900; })) << events.droppedCount();

    ASSERT_TRUE(service_.start(port));
    ASSERT_TRUE(waitUntil([&] {
        events.send(step(7));
        std::this_thread::sleep_for(20ms);
        return !service_.events().empty();
    }));
}

TEST_F(LiveEventsTest, ARefusedTokenIsReadAgainFromItsFile) {
    writeToken("not-the-station-token");
    LiveEventsSettings settings = live();
    settings.firstPause = 10ms;
    settings.longestPause = 20ms;
    LiveEvents events(settings);
    events.send(step(1));
    ASSERT_TRUE(waitUntil([&] { return events.droppedCount() == 1; }));
    writeToken(kToken);
    ASSERT_TRUE(waitUntil([&] {
        events.send(step(2));
        std::this_thread::sleep_for(20ms);
        return !service_.events().empty();
    }));
    EXPECT_EQ(service_.events()[0]["step"], 2);
}

// A service that takes the connection and never answers must not hold the
// program up as it ends, whatever the request's own time limit.
TEST_F(LiveEventsTest, AServiceThatNeverAnswersDoesNotHoldTheEnd) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    LiveEventsSettings settings = live();
    settings.server = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    settings.timeoutSeconds = 120;
    const auto before = std::chrono::steady_clock::now();
    {
        LiveEvents events(settings);
        events.send(step(27));
        std::this_thread::sleep_for(300ms);  // the request is under way, unanswered
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
    ::close(listener);
}

}  // namespace
}  // namespace vurn::test
