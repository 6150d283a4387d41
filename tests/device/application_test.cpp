#include "host_frames.h"

#include <gtest/gtest.h>

using namespace vurn;
using namespace vurn::test;

TEST(Application, VersionPresenceAndEvents) {
    ModuleSettings s;
    s.appVersion = "123150309";
    s.storedEvents = 40;
    Host host(s);
    // Noise and a broken request in front do not disturb the answer.
    EXPECT_EQ(host.exchange(bytes({0x55, 0x00, 'V', 'R'}) + versionRequest()), "vz123150309");
    EXPECT_EQ(host.exchange(eventsRemovalCommand()), eventsRemovalAnswer());
    EXPECT_EQ(host.module.storedEvents(), 0u);
    EXPECT_EQ(eventsNamed(host.report, "events-removed").size(), 1u);
    // A command with one byte changed is not the command.
    std::string wrong = eventsRemovalCommand();
    wrong.back() = 0x12;
    EXPECT_EQ(host.exchange(wrong), "");
    // Boot frames mean nothing to the application.
    EXPECT_EQ(host.exchange(commandFrame(0x1234, 0x00)), "");
    EXPECT_EQ(host.module.mode(), ModuleMode::Application);
}

TEST(Application, SilentApplicationStillAnswersPresence) {
    ModuleSettings s;
    s.appSilent = true;
    Host host(s);
    EXPECT_EQ(host.exchange(versionRequest()), "");
    EXPECT_EQ(host.exchange(presenceRequest()), "ist");
}

TEST(Application, PresenceRepeatedToTheBootloaderAnsweredOnlyWhenSetSo) {
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "bootloader answers presence" : "boot frames only");
        ModuleSettings s;
        s.bootAnswersPresence = answers;
        Host host(s);
        EXPECT_EQ(host.exchange(presenceRequest()), "ist");
        EXPECT_EQ(host.module.mode(), ModuleMode::Bootloader);
        EXPECT_EQ(host.exchange(presenceRequest()), answers ? "ist" : "");
        EXPECT_EQ(eventsNamed(host.report, "refused").size(), answers ? 0u : 1u);
        // Neither kind answers the version request; both answer boot frames.
        EXPECT_EQ(host.exchange(versionRequest()), "");
        const std::string reply = host.exchange(commandFrame(0x1234, 0x00));
        EXPECT_EQ(reply.substr(0, 3), std::string("\xEE\xEE\x00", 3));
        EXPECT_EQ(host.module.mode(), ModuleMode::Bootloader);
    }
}

TEST(Isp, OutcomesAsTheToolSeesThem) {
    const std::string hello = ispRequest('H', bytes({0x01, 0x02}));
    const std::string block0 = ispRequest('B', bytes({0x00, 0x00, 0x10, 0x20}));
    const std::string block1 = ispRequest('B', bytes({0x00, 0x01, 0x30}));
    const std::string finish = ispRequest('F', bytes({0x00, 0x02, 0x00, 0x60}));
    const std::string badSum = ispRequest('F', bytes({0x00, 0x02, 0x00, 0x61}));
    const struct {
        IspOutcome outcome;
        std::string helloAnswer, blockAnswer, finishAnswer;
        const std::string& finishFrame;
        IspResult result;
    } cases[] = {
        {IspOutcome::Completed, ispReply('H', 'R'), ispReply('B', 'K') + ispReply('B', 'K'), ispReply('F', 'K'),
         finish, IspResult::Completed},
        {IspOutcome::Completed, ispReply('H', 'R'), ispReply('B', 'K') + ispReply('B', 'K'), ispReply('F', 'E'),
         badSum, IspResult::ProgrammingError},
        {IspOutcome::ProgrammingError, ispReply('H', 'R'), ispReply('B', 'E') + ispReply('B', 'E'),
         ispReply('F', 'E'), finish, IspResult::ProgrammingError},
        {IspOutcome::SameVersion, ispReply('H', 'S'), "", "", finish, IspResult::SameVersion},
        {IspOutcome::NoCommunication, "", "", "", finish, IspResult::NoCommunication},
    };
    for (const auto& c : cases) {
        ModuleSettings s;
        s.ispOutcome = c.outcome;
        Host host(s);
        const std::string name = ispOutcomeName(c.outcome);
        EXPECT_EQ(host.exchange(hello), c.helloAnswer) << name;
        if (c.outcome == IspOutcome::SameVersion || c.outcome == IspOutcome::NoCommunication) {
            EXPECT_EQ(host.module.ispResult(), c.result) << name;
            continue;
        }
        EXPECT_EQ(host.exchange(block0) + host.exchange(block1), c.blockAnswer) << name;
        EXPECT_EQ(host.exchange(c.finishFrame), c.finishAnswer) << name;
        EXPECT_EQ(host.module.ispResult(), c.result) << name;
        EXPECT_TRUE(host.module.ispFinished()) << name;
    }
}

TEST(Isp, SilentModuleFinishesOnlyAfterTheHelloWindow) {
    ModuleSettings s;
    s.ispOutcome = IspOutcome::NoCommunication;
    Host host(s);
    host.exchange(ispRequest('H', bytes({0, 1})));
    EXPECT_FALSE(host.module.ispFinished());
    host.wait(6000);
    EXPECT_TRUE(host.module.ispFinished());
}

TEST(Isp, DamagedRequestIsNotAnswered) {
    std::string hello = ispRequest('H', bytes({0x01, 0x02}));
    hello.back() = static_cast<char>(hello.back() ^ 1);
    Host host;
    EXPECT_EQ(host.exchange(hello), "");
    EXPECT_EQ(host.module.ispResult(), IspResult::None);
    EXPECT_EQ(host.exchange(ispRequest('H', bytes({0x01, 0x02}))), ispReply('H', 'R'));
}

TEST(Pacing, BytesTakeTenBitTimesEachWay) {
    ModuleSettings s;
    s.paceBaud = 1000;  // 10 ms a byte keeps the arithmetic plain
    Host host(s);
    host.module.receive(presenceRequest(), host.now);
    // Four bytes in take 40 ms, then three out take 30 ms more.
    EXPECT_EQ(host.wait(49), "");
    EXPECT_EQ(host.wait(1), "i");
    EXPECT_EQ(host.wait(19), "s");
    EXPECT_EQ(host.wait(1), "t");
}

TEST(Pacing, AWholeReplyGoesOutOnceItsWireTimeHasPassed) {
    ModuleSettings s;
    s.paceBaud = 1000;
    s.wholeReplies = true;
    Host host(s);
    host.module.receive(versionRequest() + presenceRequest(), host.now);
    // The version request is in after 40 ms; its 11-byte answer then needs
    // 110 ms on the wire and goes out in one piece at its end. "ist" queues
    // behind it on the line: 30 ms more.
    EXPECT_EQ(host.wait(149), "");
    EXPECT_EQ(host.wait(1), "vz124010125");
    EXPECT_EQ(host.wait(29), "");
    EXPECT_EQ(host.wait(1), "ist");
}

// At 57600 baud a byte takes 173.6 us: a caller that gives the fraction of the
// millisecond gets its answer on time, not on the next whole tick.
TEST(Pacing, FractionsOfAMillisecondAreKept) {
    ModuleSettings s;
    s.paceBaud = 57600;
    Vurn480Module module(s);
    const std::uint32_t t = 5000;
    module.receive(presenceRequest(), t, 100000);
    // Four bytes in: due 694 us after the write.
    ASSERT_TRUE(module.nsToNextDue().has_value());
    EXPECT_EQ(*module.nsToNextDue(), 173611u);
    EXPECT_EQ(module.nextDueMs(), std::optional<std::uint32_t>(t + 1));
    // "ist" follows the fourth byte (in at 0.79 ms) in 3 x 173.6 us: out by
    // 1.32 ms, and none of it yet at 0.9 ms.
    EXPECT_EQ(module.takeOutput(t, 900000), "");
    EXPECT_EQ(module.takeOutput(t + 1, 320000), "ist");
    EXPECT_FALSE(module.nsToNextDue().has_value());
}

namespace {

// What a driver saw: each byte the module sent with the nanosecond it was
// handed out, and how often the driver came.
struct Drive {
    std::vector<std::pair<std::uint64_t, char>> sent;
    int visits = 0;
};

// Drives a module on virtual nanoseconds: the host writes each piece at its
// time, and between the writes the driver comes back when the module says,
// at each due byte or (`atDeadlines`) only at its deadlines.
Drive drive(const ModuleSettings& s, const std::vector<std::pair<std::uint64_t, std::string>>& writes,
            bool atDeadlines) {
    Vurn480Module module(s);
    Drive d;
    const std::uint64_t end = writes.back().first + 50000000;
    std::size_t w = 0;
    for (std::uint64_t now = 0; now < end;) {
        const auto ms = static_cast<std::uint32_t>(now / 1000000), sub = static_cast<std::uint32_t>(now % 1000000);
        if (w < writes.size() && writes[w].first == now) module.receive(writes[w++].second, ms, sub);
        for (char b : module.takeOutput(ms, sub)) d.sent.push_back({now, b});
        ++d.visits;
        std::uint64_t next = w < writes.size() ? writes[w].first : end;
        if (const auto ns = atDeadlines ? module.nsToNextDeadline() : module.nsToNextDue())
            next = std::min(next, now + std::max<std::uint64_t>(*ns, 1));
        now = next;
    }
    return d;
}

}  // namespace

// A driver of many modules comes only when a message is complete or a byte
// is due out, not at every byte in: what the host gets, and when, is the
// same as for a driver that comes at every byte.
TEST(Pacing, ComingAtDeadlinesOnlyChangesNothingTheHostSees) {
    ModuleSettings s;
    s.paceBaud = 57600;
    s.eraseMs = 20;
    constexpr std::uint64_t ms = 1000000;
    const std::vector<std::pair<std::uint64_t, std::string>> writes = {
        {0, presenceRequest()},
        {5 * ms, bytes({0x55, 0xEE}) + commandFrame(0x1111, 0x01)},  // noise before the erase
        {40 * ms, commandFrame(0x2222, 0x12)},
        {45 * ms, lineFrame(0x3333, clearLine(0, 0x00, 0x0020, std::string(32, '\x42')))},
        // Two lines in one write: the second is answered behind the first.
        {60 * ms, lineFrame(0x4444, clearLine(1, 0x00, 0x0040, "ab")) +
                      lineFrame(0x5555, clearLine(2, 0x01, 0, ""))},
    };
    for (const bool whole : {false, true}) {
        s.wholeReplies = whole;
        const Drive everyByte = drive(s, writes, false);
        const Drive deadlines = drive(s, writes, true);
        // "ist", the erase and invitation replies, three line replies.
        EXPECT_EQ(everyByte.sent.size(), 3u + 4 * 5) << whole;
        EXPECT_EQ(deadlines.sent, everyByte.sent) << whole;
        EXPECT_LT(deadlines.visits * 2, everyByte.visits) << whole;
    }
}

TEST(Timing, HalfFrameIsDroppedAfterTheGap) {
    ModuleSettings s;
    s.frameGapMs = 200;
    Host host(s);
    host.prepareForLines();
    // A line whose head promises more bytes than ever come.
    const std::string frame = lineFrame(0x3030, clearLine(0, 0x00, 0, std::string(100, 'q')));
    EXPECT_EQ(host.exchange(frame.substr(0, 40), 1000), "");
    EXPECT_EQ(host.exchange(frame), lineReply(0x3030, 0x12));
    EXPECT_EQ(eventsNamed(host.report, "partial-dropped").size(), 1u);
}

TEST(Timing, TickWrapDoesNotStopTheModule) {
    ModuleSettings s;
    s.eraseMs = 100;
    Host host(s);
    host.now = 0xFFFFFFF0u;
    host.exchange(presenceRequest(), 5);
    EXPECT_EQ(host.exchange(commandFrame(0x1111, 0x01), 150), commandReply(0x1111, 0x01, 0x02));
}
