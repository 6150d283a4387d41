// The background deliverer against the stand-in records service.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "background_deliverer.h"
#include "station_fixture.h"
#include "wait_until.h"

namespace vurn::test {
namespace {

using namespace std::chrono_literals;

// Checks that the background deliverer sends records when it starts, when a module ends and after
// a failed attempt, without holding up its caller. Notices gathers the deliverer's messages under
// a lock, because they arrive while the test thread is reading them. The tests append records to
// the station's file, wake the deliverer and then poll with a time limit, since delivery runs
// alongside them. The choice of retry pause decides whether a retry can play a part in a test.
class Notices {
public:
    BackgroundDeliverer::Notice sink() {
        return [this](const std::string& text) {
            const std::lock_guard<std::mutex> lock(mutex_);
            texts_.push_back(text);
        };
    }
    std::vector<std::string> texts() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// Short enough for several retries to fall within one wait of a test.
constexpr RetryPause kQuickRetries{50ms, 400ms};
// So long that only a wake-up or the start can have sent anything.
constexpr RetryPause kNoRetryInTime{60s, 60s};

using BackgroundDelivererTest = StationTest;

TEST_F(BackgroundDelivererTest, AModuleEndingSendsItsRecordAtOnce) {
    BackgroundDeliverer deliverer(settings(), {}, kNoRetryInTime);
    appendRecords(recordsFile_, {"a"});
    deliverer.moduleEnded();
    // The service stores the record before the deliverer writes it down.
    EXPECT_TRUE(waitUntil([&] { return deliverer.waitingRecords() == 0; }));
    EXPECT_EQ(service_.received(), (std::map<std::string, int>{{"a", 1}}));
}

TEST_F(BackgroundDelivererTest, RetriesWhileTheServiceIsDownAndDeliversOnceWhenItIsUp) {
    // Remembered so that the service can come back at the same place; the deliverer keeps the
    // settings it was built with.
    const int port = service_.port();
    service_.stop();
    // Declared before the deliverer and so destroyed after it: the sink holds a pointer to this
    // object and may be called until the deliverer has stopped.
    Notices notices;
    BackgroundDeliverer deliverer(settings(), notices.sink(), kQuickRetries);
    appendRecords(recordsFile_, {"a", "b"});
    deliverer.moduleEnded();
    ASSERT_TRUE(waitUntil([&] { return !notices.texts().empty(); }));
    const std::string failure = notices.texts().front();
    EXPECT_NE(failure.find("cannot be reached"), std::string::npos) << failure;
    EXPECT_NE(failure.find(waitingMessage(2)), std::string::npos) << failure;
    EXPECT_EQ(deliverer.waitingRecords(), 2u);

    ASSERT_TRUE(service_.start(port));
    EXPECT_TRUE(waitUntil([&] { return deliverer.waitingRecords() == 0; }));
    // The notice follows once the delivery has been written down.
    EXPECT_TRUE(waitUntil(
        [&] { return notices.texts().back().find("took the waiting records") != std::string::npos; }));
    deliverer.stop();
    // One arrival for each record shows that the failed attempts left no second copy to be sent.
    EXPECT_EQ(service_.received(), (std::map<std::string, int>{{"a", 1}, {"b", 1}}));
}

TEST_F(BackgroundDelivererTest, ARestartedDelivererSendsOnlyTheUndeliveredTail) {
    appendRecords(recordsFile_, {"a", "b"});
    {
        BackgroundDeliverer first(settings(), {}, kNoRetryInTime);
        // The block may end only when both records are noted as delivered; otherwise the second
        // deliverer would rightly send them again.
        ASSERT_TRUE(waitUntil([&] { return first.waitingRecords() == 0; }));
    }
    appendRecords(recordsFile_, {"c"});
    // No moduleEnded() follows, so it is the start alone that must find and send "c".
    BackgroundDeliverer second(settings(), {}, kNoRetryInTime);
    EXPECT_TRUE(waitUntil([&] { return service_.stored() == 3; }));
    second.stop();
    EXPECT_EQ(service_.received(), (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}));
}

TEST_F(BackgroundDelivererTest, StopsPromptlyWhileWaitingToRetry) {
    service_.stop();
    Notices notices;
    auto deliverer = std::make_unique<BackgroundDeliverer>(settings(), notices.sink(), kNoRetryInTime);
    appendRecords(recordsFile_, {"a"});
    deliverer->moduleEnded();
    ASSERT_TRUE(waitUntil([&] { return !notices.texts().empty(); }));
    const auto started = std::chrono::steady_clock::now();
    // The destructor has to break off the 60 s pause; one that sat it out would miss the 5 s limit
    // by far.
    deliverer.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(BackgroundDelivererTest, ModuleEndedNeverWaitsForTheNetwork) {
    // A listener that never answers: the delivery hangs until its time limit.
    service_.stop();
    DeliverySettings stuck = settings();
    // Far above both limits below, so a call that waited for the connection would be noticed.
    stuck.timeoutSeconds = 30;
    stuck.server = "http://10.255.255.1:9";  // not routed: the connection attempt hangs
    BackgroundDeliverer deliverer(stuck, {}, kNoRetryInTime);
    appendRecords(recordsFile_, {"a"});
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) deliverer.moduleEnded();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    // Five wake-ups, but one record: the count follows the records file, not the calls.
    EXPECT_EQ(deliverer.waitingRecords(), 1u);
    deliverer.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
}  // namespace vurn::test
