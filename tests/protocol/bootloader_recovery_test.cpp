// A module left in its bootloader, and bootloader version replies that arrive
// after their request was repeated under a new key.
#include "app_messages.h"
#include "boot_frames.h"
#include "boot_version_reply.h"
#include "engine_fixture.h"
#include "scrambler.h"

namespace vurn::test {
namespace {

// The reply key a version request under `key` leaves behind.
std::uint16_t replyKeyOf(std::uint16_t key) {
    // commandFrame hands the changed key back through its last argument; the frame itself is not
    // needed here. The key 0x0001, for example, leaves 0xB7FE.
    std::uint16_t replyKey = 0;
    commandFrame(kBootVersionTemplate, key, replyKey);
    return replyKey;
}

// A nine-byte version reply whose status reads `status` under `replyKey`.
std::string versionReply(std::uint8_t status, std::uint16_t replyKey) {
    // The key is this function's own copy, so nothing done to it while scrambling reaches the
    // caller.
    std::string scrambled;
    scramble(std::string(1, static_cast<char>(status)), 1, scrambled, replyKey);
    // The length is given because the header ends in a zero byte, at which a plain C string would
    // stop after two. Header, status and the five last bytes make nine.
    return std::string("\xEE\xEE\x00", 3) + scrambled + bytes({1, 0, 4, 0, 0});
}

// The reply keys of two requests in a row. The engine tests below start nextKey at 0x0001 and so
// get the same pair.
const std::uint16_t kOlder = replyKeyOf(0x0001);
const std::uint16_t kLatest = replyKeyOf(0x0002);

// Keys are listed in the order of the requests, the latest last. A reply that reads ready under an
// earlier key is counted as late and passed over, and reading goes on behind it. The latest key
// then decides between ready and refused, and with no further reply the result is NotYet.
TEST(BootVersionReplies, ReadInOrderUnderTheRequestsKeys) {
    using R = BootVersionReading;
    // A refusal under the latest key that no earlier key reads as ready.
    const std::string refusal = versionReply(0x0E, kLatest);
    // One raw byte gives a different status under each key, so a refusal could by chance read as
    // ready under the older one and be counted as late. The rows below need that ruled out.
    ASSERT_FALSE(bootStatusAccepted(bootStatusUnder(refusal[3], kOlder)));
    struct Case {
        const char* name;
        std::string received;
        std::vector<std::uint16_t> keys;
        R reading;
        std::size_t late;
    } cases[] = {
        {"nothing asked yet", versionReply(0x0F, kLatest), {}, R::NotYet, 0},
        {"eight bytes are not yet a reply", versionReply(0x0F, kLatest).substr(0, 8), {kOlder, kLatest}, R::NotYet, 0},
        {"ready", versionReply(0x0F, kLatest), {kOlder, kLatest}, R::Accepted, 0},
        {"ready, top bit ignored", versionReply(0x8F, kLatest), {kLatest}, R::Accepted, 0},
        {"ready after noise", "\x11\x22" + versionReply(0x0F, kLatest), {kLatest}, R::Accepted, 0},
        {"refused", refusal, {kOlder, kLatest}, R::Refused, 0},
        {"late answer alone waits", versionReply(0x0F, kOlder), {kOlder, kLatest}, R::NotYet, 1},
        {"late answer, then the latest", versionReply(0x0F, kOlder) + versionReply(0x0F, kLatest), {kOlder, kLatest},
         R::Accepted, 1},
        {"late answer, then a refusal", versionReply(0x0F, kOlder) + refusal, {kOlder, kLatest}, R::Refused, 1},
        {"an earlier request's key alone does not make a ready reply", versionReply(0x0F, kOlder), {kLatest},
         R::Refused, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last row shows why earlier keys are kept: with kLatest alone, the same late answer
        // reads as a refusal.
        const BootVersionVerdict v = readBootVersionReplies(c.received, c.keys);
        EXPECT_EQ(v.reading, c.reading);
        EXPECT_EQ(v.lateReplies, c.late);
    }
    EXPECT_EQ(readBootVersionReplies(refusal, {kLatest}).status, 0x0E);
}

// Looser than the reading in order: a refusal in front does not end the search, and a ready status
// under any listed key is enough. Without keys nothing can be read as ready, and five bytes of a
// reply do not count, even with other bytes before them.
TEST(BootVersionReplies, AnyReadyReplyShowsABootloader) {
    const std::string refusal = versionReply(0x0E, kLatest);
    ASSERT_FALSE(bootStatusAccepted(bootStatusUnder(refusal[3], kOlder)));
    EXPECT_TRUE(anyBootVersionReplyReady(refusal + versionReply(0x0F, kOlder), {kOlder, kLatest}));
    EXPECT_TRUE(anyBootVersionReplyReady(versionReply(0x8F, kLatest), {kLatest}));
    EXPECT_FALSE(anyBootVersionReplyReady(refusal, {kOlder, kLatest}));
    EXPECT_FALSE(anyBootVersionReplyReady(versionReply(0x0F, kLatest), {}));
    EXPECT_FALSE(anyBootVersionReplyReady("ist" + versionReply(0x0F, kLatest).substr(0, 5), {kLatest}));
}

using PresenceCheck = EngineTest;

bool isBootVersionRequest(const std::string& frame) {
    // A presence request begins with a zero byte, so the header alone tells the two kinds apart.
    // The counted string keeps the header's own zero in the comparison.
    return frame.size() == 6 && frame.compare(0, 3, std::string("\xEE\xEE\x00", 3)) == 0;
}

// Step 11 is reached by an answer from either side, step 2 when neither is ready. The 800 ms hold
// the half second before the first bootloader request plus some polls; 20200 is the 20 s limit
// with the same kind of slack.
TEST_F(PresenceCheck, ABootloaderIsAskedOnlyOnceThePresenceRequestGoesUnanswered) {
    struct Case {
        const char* name;
        bool answersPresence;
        bool answersBoot;
        std::uint8_t bootStatus;
        std::uint8_t step;    // where the presence check leads
        std::uint32_t maxMs;  // by when
    } cases[] = {
        {"application answers", true, true, 0x0F, 11, 200},
        {"left in its bootloader", false, true, 0x0F, 11, 800},
        {"left in its bootloader, status with bit 7", false, true, 0x8F, 11, 800},
        {"bootloader not ready", false, true, 0x0E, 2, 20200},
        {"nothing answers", false, false, 0x0F, 2, 20200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new module state and a new engine, and the module is attached again
        // afterwards. Otherwise keys or bytes of one row could answer for the next.
        module = FakeModule{};
        module.answersPresence = c.answersPresence;
        module.answersBoot = c.answersBoot;
        module.bootStatus = c.bootStatus;
        makeEngine();
        attachModule();
        port.writes.clear();
        wizard.log.clear();
        // The clock runs on from row to row, so time is measured from here.
        const std::uint32_t start = clock.tickNow();
        mod->setStep(10);
        // The 30 s stop a check that does not end by itself, well after the longest permitted
        // time.
        while (mod->getStep() == 10 && clock.tickNow() - start < 30000) {
            mod->dispatch();
            clock.advance(20);
        }
        EXPECT_EQ(mod->getStep(), c.step);
        EXPECT_LE(clock.tickNow() - start, c.maxMs);
        ASSERT_FALSE(port.writes.empty());
        EXPECT_EQ(port.writes[0], kPresenceRequest);
        // Presence requests and bootloader version requests take turns.
        for (std::size_t i = 0; i < port.writes.size(); ++i) {
            EXPECT_EQ(isBootVersionRequest(port.writes[i]), i % 2 == 1) << "write " << i;
        }
        // The notice must appear once when the bootloader answered for the application, and not at
        // all when the application answered or the check failed.
        const bool found = std::count(wizard.log.begin(), wizard.log.end(),
                                      "checkPresence(): the bootloader answers; the module was left in its "
                                      "bootloader, programming goes on") == 1;
        EXPECT_EQ(found, !c.answersPresence && c.step == 11);
    }
}

TEST_F(PresenceCheck, TheFirstBootloaderRequestWaitsHalfASecond) {
    module.answersPresence = false;
    attachModule();
    mod->setStep(10);
    const std::uint32_t start = clock.tickNow();
    mod->dispatch();
    // Set from start and not advanced, so any time the first dispatch spends on its own does not
    // shift the moment.
    clock.set(start + 499);
    mod->dispatch();
    EXPECT_EQ(port.writes.size(), 1u);
    // This makes 501 ms. The exact moment of 500 is left open.
    clock.advance(2);
    mod->dispatch();
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_TRUE(isBootVersionRequest(port.writes[1]));
}

using LateVersionReply = EngineTest;

TEST_F(LateVersionReply, ALateAnswerIsNeitherARefusalNorTheAnswer) {
    struct Case {
        const char* name;
        std::uint8_t latestStatus;
        std::uint8_t step;
    } cases[] = {
        {"then the latest reads ready", 0x0F, 21},
        {"then the latest refuses", 0x0E, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row begins again at 0x0001, so that the two requests match kOlder and kLatest. The
        // log is cleared for the count further down.
        nextKey = 0x0001;
        wizard.log.clear();
        mod->setStep(13);
        mod->dispatch();  // asks under the key 0x0001
        clock.advance(1001);
        mod->dispatch();  // asks again under 0x0002
        ASSERT_EQ(state(*mod).frameKey, kLatest);
        port.deliver(versionReply(0x0F, kOlder));
        EXPECT_EQ(mod->dispatch(), 13);
        // The late reply is still among the received bytes at this second dispatch, and yet the
        // log line must not be written again.
        EXPECT_EQ(mod->dispatch(), 13);
        EXPECT_EQ(std::count(wizard.log.begin(), wizard.log.end(),
                             "czytajWersjeBoota(): a late answer to an earlier request; waiting for the latest"),
                  1);
        // Lands behind the late reply in the received bytes, so the step has to look past the
        // first nine to find its answer.
        port.deliver(versionReply(c.latestStatus, kLatest));
        EXPECT_EQ(mod->dispatch(), c.step);
    }
}

// Keys of requests made in step 10 must still be known in step 13. If they were forgotten there,
// the second copy would read as a refusal and end in step 2.
TEST_F(LateVersionReply, AnAnswerToThePresenceChecksRequestCountsAsLateInStep13) {
    module.answersPresence = false;
    nextKey = 0x0001;
    mod->setStep(10);
    mod->dispatch();  // presence request
    // More than the half second after which the bootloader is asked. No module is attached, so the
    // answers are delivered by hand.
    clock.advance(600);
    mod->dispatch();  // bootloader version request under 0x0001, unanswered
    port.deliver(versionReply(0x0F, kOlder));
    clock.advance(20);
    EXPECT_EQ(mod->dispatch(), 11);
    // These two dispatches carry the engine from step 11 to step 13 without a request for the
    // bootloader's version.
    mod->dispatch();
    mod->dispatch();
    ASSERT_EQ(mod->getStep(), 13);
    mod->dispatch();  // asks under 0x0002
    // A second copy of the presence check's answer: not this step's answer.
    port.deliver(versionReply(0x0F, kOlder));
    EXPECT_EQ(mod->dispatch(), 13);
    port.deliver(versionReply(0x0F, kLatest));
    EXPECT_EQ(mod->dispatch(), 21);
}

}  // namespace
}  // namespace vurn::test
