/*
 * Checks that a fault written as short text is parsed into the right settings and then strikes the
 * simulated module only where it is aimed. The fault tests pass the text through withFault, give
 * the settings to a Host on virtual time and look at what comes back. Reply and line aims count
 * from 1 for a new Host, so the exchanges made earlier in a test decide which one is hit.
 */
#include "host_frames.h"

#include <gtest/gtest.h>

using namespace vurn;
using namespace vurn::test;

namespace {

ModuleSettings withFault(const std::string& text) {
    ModuleSettings s;
    FaultSpec f;
    std::string error;
    // A text that does not parse is reported here without stopping, so the calling test still runs
    // with whatever the spec holds.
    EXPECT_TRUE(parseFaultSpec(text, f, error)) << text << ": " << error;
    s.faults.push_back(f);
    return s;
}

}  // namespace

TEST(FaultSpec, ParsesAndRefuses) {
    // Without a number the aim is 1, and late and flood bring their own amounts, 1500 and 1100.
    // Hangup has to name one line, so neither the bare word nor the star is taken. The last three
    // fields of a refused row are never compared.
    const struct {
        const char* text;
        bool ok;
        FaultKind kind;
        std::uint32_t which, amount;
    } cases[] = {
        {"drop", true, FaultKind::DropReply, 1, 0},
        {"drop:3", true, FaultKind::DropReply, 3, 0},
        {"bit6:2", true, FaultKind::ClearBit6, 2, 0},
        {"bit7:*", true, FaultKind::ClearBit7, kEveryReply, 0},
        {"late:4=2500", true, FaultKind::LateReply, 4, 2500},
        {"late:4", true, FaultKind::LateReply, 4, 1500},
        {"noise:1=3", true, FaultKind::Noise, 1, 3},
        {"flood:2", true, FaultKind::Flood, 2, 1100},
        {"hangup:7", true, FaultKind::HangUp, 7, 0},
        {"silent:27", true, FaultKind::GoSilent, 27, 0},
        {"flood:2=1024", false, {}, 0, 0},
        {"noise:1=0", false, {}, 0, 0},
        {"hangup", false, {}, 0, 0},
        {"hangup:*", false, {}, 0, 0},
        {"drop:0", false, {}, 0, 0},
        {"drop:x", false, {}, 0, 0},
        {"drop:1=5", false, {}, 0, 0},
        {"late:1=", false, {}, 0, 0},
        {"melt:1", false, {}, 0, 0},
        {"", false, {}, 0, 0},
    };
    for (const auto& c : cases) {
        FaultSpec f;
        std::string error;
        ASSERT_EQ(parseFaultSpec(c.text, f, error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(f.which, c.which) << c.text;
        EXPECT_EQ(f.amount, c.amount) << c.text;
    }
}

TEST(Faults, DropLosesOnlyTheAimedReply) {
    Host host(withFault("drop:2"));
    EXPECT_EQ(host.exchange(versionRequest()), "vz124010125");
    EXPECT_EQ(host.exchange(versionRequest()), "");
    EXPECT_EQ(host.exchange(versionRequest()), "vz124010125");
    EXPECT_EQ(eventsNamed(host.report, "fault").size(), 1u);
}

TEST(Faults, ClearedBitIsTheOnlyChange) {
    for (const char* text : {"bit6:1", "bit7:1"}) {
        const int bit = text[3] == '6' ? 0x40 : 0x80;
        Host host(withFault(text));
        host.module.receive(presenceRequest(), host.now);
        host.wait(10);
        const std::string want = commandReply(0xCAFE, 0x00, 0x0F);
        const std::string got = host.exchange(commandFrame(0xCAFE, 0x00));
        // Reply 1 was "ist"; reply 2 (the boot version) is untouched.
        EXPECT_EQ(got.substr(0, 4), want) << text;

        // Keeps the first five characters, such as "bit6:", and aims at reply 2, so the same frame
        // can be compared with its untouched twin in got.
        Host hit(withFault(std::string(text).substr(0, 5) + "2"));
        hit.exchange(presenceRequest());
        const std::string damaged = hit.exchange(commandFrame(0xCAFE, 0x00));
        ASSERT_EQ(damaged.size(), got.size()) << text;
        int changed = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] == damaged[i]) continue;
            ++changed;
            // A char may be negative and is widened to int here, so both sides are cut back to one
            // byte. Clearing bit 6 of 0xEE, for example, gives 0xAE.
            EXPECT_EQ(static_cast<std::uint8_t>(got[i] & ~bit), static_cast<std::uint8_t>(damaged[i])) << text << " offset " << i;
        }
        EXPECT_EQ(changed, 1) << text;
    }
}

TEST(Faults, LateReplyHoldsTheLineBack) {
    Host host(withFault("late:1=700"));
    host.module.receive(versionRequest(), host.now);
    // Sent at 1000, the reply must still be missing at 1699 and be complete by 1701.
    EXPECT_EQ(host.wait(699), "");
    EXPECT_EQ(host.wait(2), "vz124010125");
}

TEST(Faults, NoiseAndFloodComeBeforeTheReply) {
    for (const auto& [text, size] : {std::pair{"noise:1=5", 5u}, std::pair{"flood:1=1500", 1500u}}) {
        Host host(withFault(text));
        const std::string got = host.exchange(presenceRequest());
        ASSERT_EQ(got.size(), size + 3) << text;
        EXPECT_EQ(got.substr(size), "ist") << text;
        // Replies begin with 0xEE, 'v' or 'i', so noise without these bytes cannot pass for the
        // start of one.
        EXPECT_EQ(got.substr(0, size).find_first_of(bytes({0xEE, 'v', 'i'})), std::string::npos) << text;
    }
}

TEST(Faults, HangUpAtTheAimedLine) {
    Host host(withFault("hangup:2"));
    host.prepareForLines();
    // The aim counts data lines, not replies: the three exchanges in prepareForLines do not use it
    // up.
    EXPECT_EQ(host.exchange(lineFrame(1, clearLine(0, 0, 0, "a"))), lineReply(1, 0x12));
    EXPECT_FALSE(host.module.hungUp());
    EXPECT_EQ(host.exchange(lineFrame(2, clearLine(1, 0, 1, "b"))), "");
    EXPECT_TRUE(host.module.hungUp());
    EXPECT_EQ(host.module.linesWritten(), 1u);
    EXPECT_EQ(host.exchange(lineFrame(2, clearLine(1, 0, 1, "b"))), "");
}

TEST(Faults, SilentFromTheAimedStep) {
    Host host(withFault("silent:25"));
    host.exchange(presenceRequest());
    // The erase needs more than the usual 50 ms before its reply.
    EXPECT_EQ(host.exchange(commandFrame(0x1111, 0x01), 600), commandReply(0x1111, 0x01, 0x02));
    EXPECT_EQ(host.exchange(commandFrame(0x2222, 0x12)), "");
    EXPECT_EQ(host.exchange(commandFrame(0x3333, 0x00)), "");
}

TEST(Faults, SameSeedSameDamage) {
    auto run = [](std::uint32_t seed) {
        ModuleSettings s = withFault("noise:*=16");
        s.seed = seed;
        Host host(s);
        return host.exchange(presenceRequest());
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}
