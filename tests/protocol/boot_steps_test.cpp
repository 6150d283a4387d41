// The bootloader steps: identification, erase, invitation, data lines, reset.
#include <cmath>
#include <set>

#include "boot_frames.h"
#include "engine_fixture.h"
#include "hexcodec.h"

namespace vurn::test {
namespace {

using BootSteps = EngineTest;

// Polls the engine every `pollMs` of virtual time for `totalMs`.
void pollFor(TDataMod& mod, ManualClock& clock, std::uint32_t totalMs, std::uint32_t pollMs = 20) {
    // Dispatches before it advances, so the last dispatch comes one interval before totalMs and
    // the end itself is not polled. With 60000 and 1000 that is 59000, and callers that care about
    // the final moment dispatch once more themselves.
    for (std::uint32_t t = 0; t < totalMs; t += pollMs) {
        mod.dispatch();
        clock.advance(pollMs);
    }
}

// The boot version reply with its status byte scrambled under `replyKey`.
std::string versionReply(std::uint8_t rawStatus) {
    // Nine bytes: a header of three, the status, and five more that the checks below do not look
    // at.
    return bytes({0xEE, 0xEE, 0x00, rawStatus, 1, 2, 3, 4, 5});
}

// The key stands in the fourth and fifth byte, high byte first, here 0x0001. Building the request
// also changes the key, and the status in the answer has to be read under that changed value.
TEST_F(BootSteps, VersionRequestGoesOutAtOnceUnderItsKey) {
    mod->setStep(13);
    mod->dispatch();
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0], bytes({0xEE, 0xEE, 0x00, 0x00, 0x01, 0xA3}));
    EXPECT_EQ(wizard.log[0], "czytajWersjeBoota(): Ask about version ");
    EXPECT_EQ(wizard.log[1], "TX:EE EE 00 00 01 A3 ");
    EXPECT_EQ(state(*mod).frameKey, 0xB7FE);  // the key the request leaves behind
}

// Under this key the status is the raw byte with 0xF4 flipped: 0xFB gives 0x0F, 0x7B gives 0x8F
// and 0xFA gives 0x0E. The second row differs from the first in the top bit alone and must be
// accepted too.
TEST_F(BootSteps, VersionReplyStatus) {
    // Raw status bytes worked out by hand under the key 0xB7FE that the
    // request with key 0x0001 leaves behind.
    struct Case {
        const char* name;
        std::string noise;
        std::uint8_t raw;
        std::uint8_t step;
    } cases[] = {
        {"status 0x0F", "", 0xFB, 21},
        {"status 0x8F, top bit ignored", "", 0x7B, 21},
        {"status 0x0E refused", "", 0xFA, 2},
        {"after two noise bytes", bytes({0x11, 0x22}), 0xFB, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, since the raw bytes in the table hold for this key and no other
        // row's key.
        nextKey = 0x0001;
        // The port is opened at this speed beforehand, so that the step has no cause to open it
        // again.
        port.setBaudRate(cbr57600);
        port.Open();
        const int opensBefore = port.opens;
        mod->setStep(13);
        mod->dispatch();
        port.deliver(c.noise + versionReply(c.raw));
        EXPECT_EQ(mod->dispatch(), c.step);
        EXPECT_EQ(port.opens, opensBefore);  // the line already stood as wanted
    }
}

TEST_F(BootSteps, EightBytesAreNotYetAVersionReply) {
    mod->setStep(13);
    mod->dispatch();
    port.deliver(versionReply(0xFB).substr(0, 8));
    EXPECT_EQ(mod->dispatch(), 13);
    // The ninth byte completes the reply whatever its value, for the status came earlier and is
    // the part that is judged.
    port.deliver("x");
    EXPECT_EQ(mod->dispatch(), 21);
}

TEST_F(BootSteps, SilentBootloaderIsAskedAboutTenTimesUnderNewKeys) {
    mod->setStep(13);
    pollFor(*mod, clock, 10000);
    EXPECT_EQ(mod->getStep(), 13);
    // The limit counts as passed only beyond ten seconds, so this single millisecond turns waiting
    // into failure.
    clock.advance(1);
    mod->dispatch();
    EXPECT_EQ(mod->getStep(), 2);
    EXPECT_GE(port.writes.size(), 10u);
    EXPECT_LE(port.writes.size(), 11u);
    std::set<std::string> keysSeen;
    // The two bytes at offset 3 are the key. A set as large as the list of writes means that no
    // key was used twice.
    for (const auto& w : port.writes) keysSeen.insert(w.substr(3, 2));
    EXPECT_EQ(keysSeen.size(), port.writes.size());
}

// The repeated erase request equals the first byte for byte, so the step keeps its key, unlike the
// invitation in step 25, which draws a new one.
TEST_F(BootSteps, EraseSendsOnceMoreAfterAMinuteThenFails) {
    keys = {0x1234};
    mod->setStep(21);
    mod->dispatch();
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(wizard.log[0], "czyszczeniePamieci(): wOczek EE EE 00 32 ");
    pollFor(*mod, clock, 60000, 1000);  // up to 59000 ms
    EXPECT_EQ(port.writes.size(), 1u);
    mod->dispatch();  // at 60000 ms
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(port.writes[1], port.writes[0]);
    pollFor(*mod, clock, 60000, 1000);
    mod->dispatch();  // at exactly 120000 ms: not yet out of time
    EXPECT_EQ(mod->getStep(), 21);
    // At exactly 120000 ms a second minute is over while the time limit is not yet passed, so a
    // third request goes out and the failure follows one millisecond later.
    EXPECT_EQ(port.writes.size(), 3u);
    clock.advance(1);
    mod->dispatch();
    EXPECT_EQ(mod->getStep(), 2);
    EXPECT_EQ(port.writes.size(), 3u);
}

TEST_F(BootSteps, EraseCountsOnlyBytesAfterItsLatestRequest) {
    keys = {0x1234};
    mod->setStep(21);
    port.deliver(bytes({0xEE, 0xEE, 0x00, 0x32}));  // before the request: forgotten
    // This dispatch sends the request and drops what came before it. Without that, a leftover
    // answer would lead to step 22 before the module had been asked.
    mod->dispatch();
    EXPECT_EQ(mod->dispatch(), 21);
    port.deliver(bytes({0xEE, 0xEE, 0x00, 0x32}));
    EXPECT_EQ(mod->dispatch(), 22);
}

TEST_F(BootSteps, InvitationUsesAFreshKeyForEverySend) {
    keys = {0x1234, 0x0001};
    mod->setStep(25);
    mod->dispatch();
    // Kept because the second send overwrites the expected reply, and the old one is needed below
    // as a stale answer.
    const std::string firstPattern = state(*mod).expectedReply;
    clock.advance(1000);
    mod->dispatch();
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_NE(port.writes[0], port.writes[1]);
    EXPECT_NE(state(*mod).expectedReply, firstPattern);
    // A send logs its expected answer and then the bytes sent, so index 2 is the first entry of
    // the second send.
    EXPECT_EQ(wizard.log[2], "procZaproszeniWprog(): wOczek EE EE 00 22 ");
    // An answer to the first invitation no longer counts.
    port.deliver(firstPattern);
    EXPECT_EQ(mod->dispatch(), 25);
    port.deliver(bytes({0xEE, 0xEE, 0x00, 0x22}));
    EXPECT_EQ(mod->dispatch(), 27);
}

TEST_F(BootSteps, InvitationFailsAfterTenSeconds) {
    mod->setStep(25);
    // Polled each millisecond, the last time at 10001, the first moment beyond the limit. The
    // eleven writes fall at 0, 1000 and so on up to 10000.
    pollFor(*mod, clock, 10002, 1);
    EXPECT_EQ(mod->getStep(), 2);
    EXPECT_EQ(port.writes.size(), 11u);
}

TEST_F(BootSteps, ResetWithoutAnswerGoesOnAfterTenSeconds) {
    mod->setStep(30);
    pollFor(*mod, clock, 10040, 20);
    // Unlike the steps before it, an unanswered reset is no failure: the engine goes on to step
    // 31. The repeats stay identical, so one key serves the whole step.
    EXPECT_EQ(mod->getStep(), 31);
    EXPECT_GE(port.writes.size(), 5u);
    EXPECT_LE(port.writes.size(), 6u);
    for (const auto& w : port.writes) EXPECT_EQ(w, port.writes[0]);
}

// The opposite of the erase step: a resend does not clear the received bytes. The two halves
// arrive on either side of it and together still form the answer EE EE 00 5F.
TEST_F(BootSteps, ResetKeepsEveryByteSinceTheStepBegan) {
    keys = {0xABCD};
    mod->setStep(30);
    mod->dispatch();
    port.deliver(bytes({0xEE, 0xEE}));
    clock.advance(2000);
    mod->dispatch();  // resend
    EXPECT_EQ(port.writes.size(), 2u);
    port.deliver(bytes({0x00, 0x5F}));
    EXPECT_EQ(mod->dispatch(), 31);
}

// Tests call makeLines and set the module's behaviour first, then beginProgramming, then dispatch
// step 27 themselves.
class LineProgramming : public EngineTest {
protected:
    // Enters programming as step 26 does and lets the module acknowledge.
    void beginProgramming() {
        attachModule();
        mod->setStep(26);
        mod->dispatch();
        mod->setStep(27);
    }
};

// A line's address is 0x1000 plus its index. The reply code is 0x12 for the lines before the last
// and 0x01 for the last one.
TEST_F(LineProgramming, ThreeLinesExpectedRepliesAndProgress) {
    makeLines(3);
    beginProgramming();
    std::vector<std::string> patterns;
    std::vector<std::int32_t> progressAtSend;
    for (int guard = 0; guard < 50 && mod->getStep() != 30; ++guard) {
        const std::size_t before = port.writes.size();
        mod->dispatch();
        if (port.writes.size() > before) {
            // Taken right after the dispatch that sent the line, because the next line replaces
            // both values.
            patterns.push_back(state(*mod).expectedReply);
            progressAtSend.push_back(state(*mod).progress);
        }
    }
    EXPECT_EQ(mod->getStep(), 30);
    ASSERT_EQ(patterns.size(), 3u);
    EXPECT_EQ(patterns[0], replyPattern(0x12, 0x1000));
    EXPECT_EQ(patterns[1], replyPattern(0x12, 0x1001));
    EXPECT_EQ(patterns[2], replyPattern(0x01, 0x1002));
    // Done lines over all lines in percent, rounded: 0 of 3, 1 of 3 as 33.3 and 2 of 3 as 66.7.
    EXPECT_EQ(progressAtSend, (std::vector<std::int32_t>{0, 33, 67}));
    EXPECT_EQ(port.writes[2], dataLineFrame(0x1002, lines[2].Line));
}

TEST_F(LineProgramming, OneLineIsTheLastLine) {
    makeLines(1);
    beginProgramming();
    // Cuts the module off from the writes, so that the state between sending and acknowledgement
    // can be looked at. The answer is then delivered by hand.
    port.onWrite = nullptr;
    mod->dispatch();
    EXPECT_TRUE(state(*mod).lastLine);
    EXPECT_EQ(state(*mod).expectedReply, replyPattern(0x01, 0x1000));
    // rfind with position 0 tests the start of the text. The address 0x1000 follows the header,
    // high byte first.
    EXPECT_EQ(wizard.log.back().rfind("TX:EE EE 00 10 00 3A 00 ", 0), 0u);
    port.deliver(state(*mod).expectedReply);
    EXPECT_EQ(mod->dispatch(), 30);
}

// With no lines there is no share to work out, so progress must be 0 instead of a division by
// zero, and nothing may be sent.
TEST_F(LineProgramming, EmptyListGoesStraightToReset) {
    makeLines(0);
    beginProgramming();
    EXPECT_EQ(mod->dispatch(), 30);
    EXPECT_EQ(state(*mod).progress, 0);
    EXPECT_TRUE(port.writes.empty());
}

TEST_F(LineProgramming, UnacknowledgedLineIsResentUnchangedThenFails) {
    makeLines(2);
    module.acksLines = false;
    beginProgramming();
    mod->dispatch();
    const std::string pattern = state(*mod).expectedReply;
    clock.advance(999);
    mod->dispatch();
    EXPECT_EQ(port.writes.size(), 1u);
    clock.advance(1);
    mod->dispatch();
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(port.writes[1], port.writes[0]);
    EXPECT_EQ(state(*mod).expectedReply, pattern);
    EXPECT_EQ(wizard.log[2], "progLn(): wOczek " + hexDump(pattern));
    // Together with the first 1000 ms this makes 10001 since the first send. Only 9001 have passed
    // since the resend, so a resend does not start the ten seconds again.
    clock.advance(9001);
    mod->dispatch();
    EXPECT_EQ(mod->getStep(), 2);
}

TEST_F(LineProgramming, AcknowledgedResendOfTheLastLineStillReachesReset) {
    makeLines(1);
    module.acksLines = false;
    beginProgramming();
    mod->dispatch();
    clock.advance(1000);
    mod->dispatch();  // the resend clears lastLine
    EXPECT_FALSE(state(*mod).lastLine);
    port.deliver(replyPattern(0x01, 0x1000));
    // With the flag cleared, the end is recognised by the index, which the acknowledgement raises
    // to 1, the number of lines.
    EXPECT_EQ(mod->dispatch(), 30);
    EXPECT_EQ(state(*mod).lineIndex, 1);
}

TEST_F(LineProgramming, AnAcknowledgedLinePassesThroughStep28WithoutSending) {
    makeLines(2);
    beginProgramming();
    mod->dispatch();
    // The acknowledgement raises the index and ends this dispatch in step 28. Step 28 leads back
    // to 27, and the dispatch after that sends, so the next line goes out three dispatches after
    // the first.
    EXPECT_EQ(mod->dispatch(), 28);
    EXPECT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(state(*mod).lineIndex, 1);
    EXPECT_EQ(mod->dispatch(), 27);
    mod->dispatch();
    EXPECT_EQ(port.writes.size(), 2u);
}

// The halves are the point: 12.5 becomes 12 and 37.5 becomes 38, 0.5 becomes 0 and 1.5 becomes 2.
// In the last row the index equals the count, which must give 100.
TEST_F(LineProgramming, ProgressRoundsHalfToEven) {
    struct Case {
        int count, index, expected;
    } cases[] = {{8, 1, 12}, {8, 3, 38}, {200, 1, 0}, {200, 3, 2}, {3, 2, 67}, {7, 7, 100}};
    for (const auto& c : cases) {
        makeLines(c.count);
        mod->setStep(27);
        state(*mod).lineIndex = c.index;
        mod->dispatch();
        EXPECT_EQ(state(*mod).progress, c.expected) << c.count << " lines, index " << c.index;
    }
}

}  // namespace
}  // namespace vurn::test
