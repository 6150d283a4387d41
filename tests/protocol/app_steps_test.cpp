// The application-level steps: version check, presence, events removal.
#include "app_messages.h"
#include "engine_fixture.h"
#include "hexcodec.h"
#include "version_check.h"

namespace vurn::test {
namespace {

using AppSteps = EngineTest;

// The nine digits are three of version, then day, month and year: "123150309" is 1.23 of 15 March
// 2009. The version decides first, so 1.22 of 2012 is not newer than 1.23 of 2009. With equal
// versions the date decides, and an equal date is not newer.
TEST(VersionCheck, NewerComparisons) {
    struct Case {
        const char* reply;
        const char* version;
        int year, month, day;
        bool newer;
    } cases[] = {
        {"123150309", "1.23", 9, 3, 7, false},
        {"123150309", "1.23", 9, 3, 16, true},
        {"123150309", "1.24", 9, 3, 7, true},
        {"123150309", "1.22", 12, 1, 1, false},
        {"123150310", "1.23", 9, 12, 1, false},
        {"123150310", "1.23", 11, 1, 1, true},
        {"123150309", "1.23", 9, 3, 15, false},  // same version, same date
    };
    for (const auto& c : cases) {
        const auto device = parseVersionDigits(c.reply);
        const auto pkg = packageVersionNumber(c.version);
        // Both results are optionals that the next line dereferences, so a failed parse must stop
        // the test here.
        ASSERT_TRUE(device && pkg);
        EXPECT_EQ(packageIsNewer(*pkg, packageInfo(c.version, c.year, c.month, c.day), *device), c.newer)
            << c.reply << " against " << c.version << " " << c.year << "-" << c.month << "-" << c.day;
    }
}

// Removal needs a device at 100 or below and a package above 100. So 100 to 101 removes, while 99
// to 100 stops short of the border and 101 to 102 starts beyond it.
TEST(VersionCheck, EventsRemovalOnlyWhenCrossingOnePointZero) {
    struct Case {
        int device, package;
        bool remove;
    } cases[] = {{100, 101, true}, {101, 102, false}, {99, 100, false}, {5, 250, true}, {100, 100, false}};
    for (const auto& c : cases) {
        DeviceFirmware device;
        device.version = c.device;
        EXPECT_EQ(eventsMustBeRemoved(c.package, device), c.remove) << c.device << " -> " << c.package;
    }
}

// A device reply needs exactly its nine digits: one letter among them or a missing last digit
// gives no value. A package version is read as four characters, so "1.2" is too short, and "1.25"
// becomes 125.
TEST(VersionCheck, DigitsMustBeDecimal) {
    EXPECT_FALSE(parseVersionDigits("12A150309"));
    EXPECT_FALSE(parseVersionDigits("12315030"));
    EXPECT_FALSE(packageVersionNumber("1,2x"));
    EXPECT_FALSE(packageVersionNumber("1.2"));
    EXPECT_EQ(packageVersionNumber("1.25"), 125);
}

// The year gets 2000 added and month and day are padded to two digits. The date follows a version
// text made of the first, third and fourth characters around a fixed dot, which is why the 0x1B in
// second place leaves no trace below while 0x07 and 0x0D appear escaped.
TEST(VersionCheck, QuestionTexts) {
    EXPECT_EQ(versionText(packageInfo("1.23", 9, 3, 7)), "v 1.23 2009-03-07");
    // The version comes from the package file: a control byte in it reaches
    // the question escaped, never as itself.
    EXPECT_EQ(versionText(packageInfo("1\x1b\x07\r", 9, 3, 7)), "v 1.\\x07\\x0D 2009-03-07");
    // The two flags work independently: the first chooses between "a newer" and "NOT a newer", the
    // second adds the line about events. Lines are parted by a bare carriage return.
    EXPECT_EQ(confirmationText(true, false, "v 1.23 2009-03-07"),
              "Firmware revision (v 1.23 2009-03-07) is a newer version for this device !\r"
              "Continue with programming ?");
    EXPECT_EQ(confirmationText(false, true, "v 1.01 2010-01-02"),
              "Firmware revision (v 1.01 2010-01-02) is NOT a newer version for this device !\r"
              "Flash programming this version software will remove events\r"
              "Continue with programming ?");
}

TEST_F(AppSteps, VersionReplyLeadsToTheQuestion) {
    package = packageInfo("1.01", 9, 3, 7);
    // Made after package is set, so that the engine under test starts out with version 1.01.
    makeEngine();
    mod->setStep(9);
    mod->dispatch();
    EXPECT_EQ(port.writes, std::vector<std::string>{kVersionRequest});
    EXPECT_EQ(wizard.log[0], "getVersionAppli(): Ask about version ");
    // The reply is found behind other bytes. Its 100 against the package's 101 is both newer and a
    // crossing of 1.00, hence the question with the line about events.
    port.deliver("\x01\x02noisevz100150309");
    EXPECT_EQ(mod->dispatch(), 14);
    EXPECT_TRUE(state(*mod).eventsToRemove);
    EXPECT_EQ(state(*mod).confirmText,
              "Firmware revision (v 1.01 2009-03-07) is a newer version for this device !\r"
              "Flash programming this version software will remove events\r"
              "Continue with programming ?");
}

TEST_F(AppSteps, IncompleteVersionReplyWaits) {
    mod->setStep(9);
    mod->dispatch();
    // Eight digits after "vz", one short. The 100 ms that follow are too few for a new request,
    // and the "9" must join the bytes already received.
    port.deliver("vz12315030");
    clock.advance(100);
    EXPECT_EQ(mod->dispatch(), 9);
    port.deliver("9");
    EXPECT_EQ(mod->dispatch(), 14);
}

TEST_F(AppSteps, VersionRequestPacingAndGivingUp) {
    mod->setStep(9);
    const std::uint32_t start = clock.tickNow();
    std::vector<std::uint32_t> sendTimes;
    while (mod->getStep() == 9) {
        // A growing list of writes is how the loop notices a request. The time is taken before the
        // dispatch because sending itself moves the clock by the 100 ms pause.
        const std::size_t before = port.writes.size();
        const std::uint32_t at = clock.tickNow();
        mod->dispatch();
        if (port.writes.size() > before) {
            sendTimes.push_back(at - start);
            EXPECT_EQ(clock.tickNow() - at, 100u);  // the pause after each request
        }
        clock.advance(20);
    }
    // Giving up is no failure: the engine goes on to the presence check in step 10, with no
    // question prepared.
    EXPECT_EQ(mod->getStep(), 10);
    EXPECT_FALSE(state(*mod).eventsToRemove);
    EXPECT_TRUE(state(*mod).confirmText.empty());
    // Requests exactly 500 ms apart would give eleven within the 5000 ms. Eight leaves room for
    // the 20 ms polling and the pauses.
    ASSERT_GE(sendTimes.size(), 8u);
    for (std::size_t i = 1; i < sendTimes.size(); ++i) EXPECT_GE(sendTimes[i] - sendTimes[i - 1], 500u);
    EXPECT_LE(sendTimes.back(), 5000u);
}

TEST_F(AppSteps, NonDecimalVersionReplyCountsAsNoReply) {
    mod->setStep(9);
    mod->dispatch();
    // Nine characters follow "vz", so the reply is complete by length and falls on its "x". The
    // loop covers at least 8 s, more than the 5 s of asking, and the log line must still appear
    // just once although the engine is polled many times.
    port.deliver("vz1x3150309");
    for (int i = 0; i < 400 && mod->getStep() == 9; ++i) {
        mod->dispatch();
        clock.advance(20);
    }
    EXPECT_EQ(mod->getStep(), 10);
    EXPECT_TRUE(state(*mod).confirmText.empty());
    const auto log = wizard.logCopy();
    EXPECT_EQ(std::count(log.begin(), log.end(), "getVersionAppli(): version not decimal, reply ignored"), 1);
}

TEST_F(AppSteps, PresenceAnswerInPieces) {
    mod->setStep(10);
    mod->dispatch();
    EXPECT_EQ(port.writes, std::vector<std::string>{kPresenceRequest});
    EXPECT_EQ(wizard.log, std::vector<std::string>{"TX:00 49 53 54 "});
    port.deliver("i");
    // Longer than the resend interval, so a request goes out between the two pieces of the answer
    // "ist".
    clock.advance(600);
    EXPECT_EQ(mod->dispatch(), 10);  // resent; the "i" stays
    port.deliver("st");
    EXPECT_EQ(mod->dispatch(), 11);
}

TEST_F(AppSteps, SilentApplicationFailsThePresenceCheck) {
    mod->setStep(10);
    // The count bounds a run that would otherwise hang: 2000 turns of 20 ms are 40 s, twice the
    // time after which the engine must have failed to step 2.
    for (int i = 0; i < 2000 && mod->getStep() == 10; ++i) {
        mod->dispatch();
        clock.advance(20);
    }
    EXPECT_EQ(mod->getStep(), 2);
    EXPECT_GT(clock.tickNow() - kStart, 20000u);
    EXPECT_LT(clock.tickNow() - kStart, 20200u);
}

TEST_F(AppSteps, EventsRemovalAnswer) {
    // The first 16 of the 17 bytes stay and the last goes from 0xEC to 0xED, so a comparison that
    // skipped the final byte would show.
    const std::string changed = kEventsRemovalAnswer.substr(0, 16) + "\xED";
    struct Case {
        const char* name;
        std::string arriving;
        std::uint8_t step;
    } cases[] = {
        {"answer alone", kEventsRemovalAnswer, 32},
        {"answer after other bytes", "ist" + kEventsRemovalAnswer, 32},
        {"last byte changed", changed, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one engine. Writes and log are cleared so that index 0 is this row's, and
        // the first dispatch in step 31 must forget earlier bytes, or the good answer of the
        // second row would satisfy the third.
        port.writes.clear();
        wizard.log.clear();
        state(*mod).eventsToRemove = true;
        mod->setStep(31);
        mod->dispatch();
        EXPECT_EQ(port.writes, std::vector<std::string>{kEventsRemovalCommand});
        EXPECT_EQ(wizard.log[0], "resetBootLanmIWejscieWAppli(): wOczek " + hexDump(kEventsRemovalAnswer));
        port.deliver(c.arriving);
        EXPECT_EQ(mod->dispatch(), c.step);
        // The wish to remove events is dropped with the accepted answer and outlives a wrong one,
        // so it is still there for another try.
        EXPECT_EQ(state(*mod).eventsToRemove, c.step != 32);
    }
}

// Spelled out byte by byte because the other tests compare with the constants themselves and would
// pass even if a constant were wrong.
TEST_F(AppSteps, EventsRemovalCommandBytes) {
    EXPECT_EQ(kEventsRemovalCommand, bytes({0x00, 'J', 'A', 'V', 'A', 0, 0, 0, 0x11, 0xCF, 'V', 'U', 'R', 'N', 8, 8,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0x91}));
    EXPECT_EQ(kEventsRemovalAnswer,
              bytes({0x00, 'j', 'a', 'v', 'a', 0, 0, 0, 0x08, 0x30, 'v', 'u', 'r', 'n', 8, 8, 0xEC}));
}

TEST_F(AppSteps, UnansweredEventsRemovalResendsAndGivesUp) {
    mod->setStep(31);
    for (int i = 0; i < 2000 && mod->getStep() == 31; ++i) {
        mod->dispatch();
        clock.advance(20);
    }
    // Silence leads on to step 33 and not to step 2, where the silent presence check ends.
    EXPECT_EQ(mod->getStep(), 33);
    EXPECT_EQ(port.writes.size(), 5u);  // at 0, 5, 10, 15 and 20 s
}

}  // namespace
}  // namespace vurn::test
