// The live events' parts without a server: a board's bounded queue, the
// boards' cap and the stop, and the payloads between instances.
#include <gtest/gtest.h>

#include <thread>

#include "event_hub.h"
#include "event_relay.h"

namespace vurn::records {
namespace {

using namespace std::chrono_literals;

// An upper bound for takes that should find something at once; a broken wake-up then costs a
// second and does not hang the test.
std::chrono::steady_clock::time_point soon() { return std::chrono::steady_clock::now() + 1s; }

// The frame of a server-sent event: a data line closed by an empty line, 8 bytes on top of the
// event.
std::string framed(const std::string& event) { return "data: " + event + "\n\n"; }

TEST(EventHub, ASlowBoardLosesItsOldestEventsOnlyAndTheOthersGetEverything) {
    const std::string event(100, 'e');
    // All events are 100 letters and one digit, so each frame has the same 109 bytes and the
    // queue's byte limit can be given in frames.
    const std::size_t frame = framed(event + "0").size();
    EventHub hub(4, 10 * frame);
    auto slow = hub.join();
    auto quick = hub.join();
    std::size_t quickGot = 0;
    for (int i = 0; i < 25; ++i) {
        // The quick board takes after every publish and never holds more than one frame. The slow
        // one keeps ten of 25, hence 15 dropped.
        hub.publish({event + std::to_string(i % 10)});
        quickGot += quick->take(soon()).text.size();
    }
    EXPECT_EQ(quickGot, 25 * frame);
    const auto taken = slow->take(soon());
    EXPECT_EQ(taken.dropped, 15u);
    // The newest ten, in order.
    std::string newest;
    for (int i = 15; i < 25; ++i) newest += framed(event + std::to_string(i % 10));
    EXPECT_EQ(taken.text, newest);
    // The drop count covers the time since the previous take, so it is back at zero. The deadline
    // is already due, so this does not wait.
    EXPECT_EQ(slow->take(std::chrono::steady_clock::now()).dropped, 0u);
}

TEST(EventHub, BoardsOverTheCapWaitForOneToLeaveAndCloseEndsEveryStream) {
    EventHub hub(2, 1024);
    auto first = hub.join();
    auto second = hub.join();
    EXPECT_EQ(hub.join(), nullptr);
    // Letting go of the handle is all it takes to leave and free the place.
    first.reset();
    auto third = hub.join();
    ASSERT_NE(third, nullptr);
    // A board waiting for events wakes as the service stops.
    std::thread waiting([&] { EXPECT_TRUE(second->take(std::chrono::steady_clock::now() + 30s).closed); });
    // May run before or after the other thread begins its take; closed must be reported either
    // way, long before the 30 seconds are over.
    hub.close();
    waiting.join();
    EXPECT_TRUE(third->take(soon()).closed);
    EXPECT_EQ(hub.join(), nullptr);
    EXPECT_TRUE(hub.closed());
}

TEST(EventHub, ATakeWithNothingWaitingReturnsEmptyAtItsTime) {
    EventHub hub(1, 1024);
    auto board = hub.join();
    const auto taken = board->take(std::chrono::steady_clock::now() + 50ms);
    EXPECT_TRUE(taken.text.empty());
    EXPECT_FALSE(taken.closed);
}

TEST(EventPayloads, PackedUnderTheLimitInOrderAndUnpackedByTheOthersOnly) {
    std::vector<std::string> events;
    // 200 events of 317 to 319 bytes each, enough to need several payloads.
    for (int i = 0; i < 200; ++i) events.push_back("{\"n\":" + std::to_string(i) + ",\"text\":\"" + std::string(300, 'x') + "\"}");
    events.push_back(std::string(kMaxChannelPayload - 10, 'y'));  // fits alone
    events.push_back(std::string(kMaxChannelPayload, 'z'));       // cannot fit with the tag
    events.push_back("{\"last\":true}");
    const auto payloads = packEvents("tag-a", events);
    EXPECT_GT(payloads.size(), 8u);
    std::vector<std::string> heard;
    for (const auto& payload : payloads) {
        EXPECT_LE(payload.size(), kMaxChannelPayload);
        // The tag names the sender: unpacking with the same tag yields nothing, with another tag
        // the events.
        EXPECT_TRUE(unpackEvents(payload, "tag-a").empty()) << "an instance hears its own events again";
        for (auto& event : unpackEvents(payload, "tag-b")) heard.push_back(std::move(event));
    }
    auto expected = events;
    // Removes the event of z letters, second from the end. It is left out alone, and the events
    // around it still arrive in order.
    expected.erase(expected.end() - 2);
    EXPECT_EQ(heard, expected);
    EXPECT_TRUE(packEvents("tag-a", {}).empty());
    EXPECT_TRUE(unpackEvents("no tag line", "tag-b").empty());
}

}  // namespace
}  // namespace vurn::records
