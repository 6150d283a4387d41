// Boot frames, reply matching and the send and receive paths.
#include "boot_frames.h"
#include "engine_fixture.h"

namespace vurn::test {
namespace {

using Frames = EngineTest;

// Equals the reply expected for an erase frame sent under the key 0x1234, as the frame test
// further down works out.
const std::string kPattern = bytes({0xEE, 0xEE, 0x00, 0x32});

struct MatchCase {
    const char* name;
    std::string pattern;
    std::string received;
    bool expected;
};

// Covers two ways to match. The exact pattern may stand anywhere in the received bytes; the
// lenient test applies only when exactly as many bytes came in as the pattern has. There a byte
// may lack bit 6 or bit 7 but not both: for 0xEE, 0xAE and 0x6E pass while 0x2E fails.
TEST(ReplyMatches, Cases) {
    const MatchCase cases[] = {
        {"empty pattern", "", "abc", false},
        {"fewer bytes than the pattern, agreeing with its start", kPattern, bytes({0xEE, 0xEE, 0x00}), false},
        {"exact", kPattern, kPattern, true},
        {"after noise", kPattern, bytes({0x01, 0x02, 0xEE, 0xEE, 0x00, 0x32}), true},
        {"followed by more bytes", kPattern, kPattern + "xyz", true},
        {"split by a noise byte", kPattern, bytes({0xEE, 0xEE, 0x07, 0x00, 0x32}), false},
        {"zero bytes are ordinary", bytes({0x00, 0x00}), bytes({0x05, 0x00, 0x00}), true},
        {"alone, bit 6 missing in one byte", kPattern, bytes({0xEE, 0xAE, 0x00, 0x32}), true},
        {"alone, bit 7 missing in one byte", kPattern, bytes({0x6E, 0xEE, 0x00, 0x32}), true},
        {"alone, extra bits do not matter", kPattern, bytes({0xFF, 0xEE, 0x00, 0x32}), true},
        {"alone, both bits 6 and 7 missing", kPattern, bytes({0x2E, 0xEE, 0x00, 0x32}), false},
        {"alone, a low bit missing", kPattern, bytes({0xEC, 0xEE, 0x00, 0x32}), false},
        {"pattern zero agrees with anything when alone", kPattern, bytes({0xEE, 0xEE, 0x99, 0x32}), true},
        {"lenient test never on a longer run", kPattern, bytes({0xEE, 0xAE, 0x00, 0x32, 0x00}), false},
        {"lenient test never on an offset", kPattern, bytes({0x00, 0xEE, 0xAE, 0x00, 0x32}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TDataMod::replyMatches(c.pattern, c.received, static_cast<std::int32_t>(c.received.size())),
                  c.expected)
            << c.name;
    }
}

TEST(ReplyMatches, LooksOnlyAtTheCountedBytes) {
    EXPECT_FALSE(TDataMod::replyMatches(kPattern, kPattern, 3));
    // Two noise bytes and the pattern make 6, but only 5 are counted, so the last pattern byte
    // must be treated as not received.
    EXPECT_FALSE(TDataMod::replyMatches(kPattern, bytes({1, 2}) + kPattern, 5));
}

TEST_F(Frames, CommandFramesForGivenKeys) {
    // Worked out by hand from the scrambler's rule: c = p + 0xA3 - high(K),
    // then K := swap(~rotl(K + c)).
    keys = {0x1234, 0x0001, 0xABCD};
    mod->setStep(21);
    // With K = 0x1234 the command 0x01 becomes 0x01 + 0xA3 - 0x12 = 0x92. The key turns into
    // 0x73DA, under which the reply 0x02 gives 0x32, and one more turn leaves 0xE717.
    EXPECT_EQ(mod->buildBootFrame(kEraseTemplate, kEraseReply), bytes({0xEE, 0xEE, 0x00, 0x12, 0x34, 0x92}));
    EXPECT_EQ(state(*mod).expectedReply, bytes({0xEE, 0xEE, 0x00, 0x32}));
    EXPECT_EQ(state(*mod).frameKey, 0xE717);  // the key after the expected reply byte

    mod->setStep(25);
    EXPECT_EQ(mod->buildBootFrame(kInvitationTemplate, kInvitationReply),
              bytes({0xEE, 0xEE, 0x00, 0x00, 0x01, 0xB5}));
    EXPECT_EQ(state(*mod).expectedReply, bytes({0xEE, 0xEE, 0x00, 0x22}));

    mod->setStep(30);
    EXPECT_EQ(mod->buildBootFrame(kResetTemplate, kResetReply), bytes({0xEE, 0xEE, 0x00, 0xAB, 0xCD, 0x08}));
    EXPECT_EQ(state(*mod).expectedReply, bytes({0xEE, 0xEE, 0x00, 0x5F}));
}

// A resend within one step must repeat the frame byte for byte, because the expected reply depends
// on its key and an answer to the earlier copy still has to match.
TEST_F(Frames, SecondBuildInTheSameStepReusesTheFrame) {
    keys = {0x1234, 0x4321};
    mod->setStep(21);
    const std::string first = mod->buildBootFrame(kEraseTemplate, kEraseReply);
    const std::string pattern = state(*mod).expectedReply;
    EXPECT_EQ(mod->buildBootFrame(kEraseTemplate, kEraseReply), first);
    EXPECT_EQ(state(*mod).expectedReply, pattern);

    // The reuse drew no key: the next step's frame gets the second one.
    mod->setStep(21);
    const std::string second = mod->buildBootFrame(kEraseTemplate, kEraseReply);
    EXPECT_EQ(second.substr(3, 2), bytes({0x43, 0x21}));
    EXPECT_NE(state(*mod).expectedReply, pattern);
}

TEST_F(Frames, DrawnKeysStayBelow65535AndVary) {
    // An engine of its own, without the fixture's key source, so that the built-in drawing of keys
    // is what gets tested.
    TDataMod own(port, wizard, clock, package, lines, isp);
    std::set<std::string> heads;
    for (int i = 0; i < 200; ++i) {
        own.setStep(21);
        const std::string frame = own.buildBootFrame(kEraseTemplate, kEraseReply);
        EXPECT_NE(frame.substr(3, 2), bytes({0xFF, 0xFF}));
        heads.insert(frame.substr(3, 2));
    }
    // Even draws from 65535 values would hardly repeat within 200, so 150 leaves ample room for
    // chance while still catching a stuck source.
    EXPECT_GT(heads.size(), 150u);
}

TEST_F(Frames, DataLineFrameCarriesTheStoredBytesUnchanged) {
    EXPECT_EQ(dataLineFrame(0x0102, bytes({0x00, 0xFF, 0x41})),
              bytes({0xEE, 0xEE, 0x00, 0x01, 0x02, 0x00, 0xFF, 0x41}));
    EXPECT_EQ(replyPattern(kLineReply, 0x0102), bytes({0xEE, 0xEE, 0x00, 0xB4}));
    // The sum is cut to one byte: the last line's 0x01 + 0xA3 - 0xBE falls below zero and wraps to
    // 0xE6.
    EXPECT_EQ(replyPattern(kLastLineReply, 0xBEEF), bytes({0xEE, 0xEE, 0x00, 0xE6}));
}

TEST_F(Frames, SendFrameLogsThenWritesWhole) {
    // An empty frame must leave no trace at all, neither a write nor a bare "TX:" in the log.
    mod->sendFrame("");
    EXPECT_TRUE(port.writes.empty());
    EXPECT_TRUE(wizard.log.empty());

    mod->sendFrame(bytes({0xEE, 0x00, 0x0A}));
    EXPECT_EQ(port.writes, std::vector<std::string>{bytes({0xEE, 0x00, 0x0A})});
    EXPECT_EQ(wizard.log, std::vector<std::string>{"TX:EE 00 0A "});
}

TEST_F(Frames, ReceivedBytesAreStoredAndLogged) {
    port.deliver("ist");
    EXPECT_EQ(mod->receivedBytes(), "ist");
    EXPECT_EQ(wizard.log, std::vector<std::string>{"RX:69 73 74 "});
}

// The buffer holds 1024 bytes. After 1000 are in, 2000 more arrive: one read asks for 1024 of
// them, the first 24 fill the buffer and the rest of that read is dropped.
TEST_F(Frames, ReceiveBufferNeverGrowsPastItsCapacity) {
    port.deliver(std::string(1000, 'a'));
    ASSERT_EQ(mod->receivedCount(), 1000);
    port.deliver(std::string(2000, 'b'));
    EXPECT_EQ(port.lastReadRequest, 1024);
    EXPECT_EQ(mod->receivedCount(), 1024);
    EXPECT_EQ(mod->receivedBytes(), std::string(1000, 'a') + std::string(24, 'b'));
    // Everything read still reaches the log.
    EXPECT_EQ(wizard.log.back().size(), 3 + 3 * 1024u);
}

TEST_F(Frames, ReceiveEventsWithNothingToStore) {
    mod->CommRxCharSignal(port, 0);
    mod->CommRxCharSignal(port, -5);
    // Still 0, the starting value: for a count of zero or less the engine must not even call
    // Read().
    EXPECT_EQ(port.lastReadRequest, 0);
    // Here the event announces 3 bytes but the read returns -1, which must be neither stored as a
    // length nor logged.
    port.readFails = true;
    port.deliver("xyz");
    EXPECT_EQ(mod->receivedCount(), 0);
    EXPECT_TRUE(wizard.log.empty());
}

}  // namespace
}  // namespace vurn::test
