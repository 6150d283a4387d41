/*
 * Runs whole ISP sessions against a fake module on an in-memory port, then tests the frame, image
 * and argument helpers on their own. A session test sets faults on the module, port or image, runs
 * once and compares the exit code with what the module counted and stored. Time is read from a
 * ManualClock and the module answers inside each write, so no serial device is needed.
 */
#include "isp_session.h"

#include <gtest/gtest.h>

#include <functional>

#include "fake_isp_module.h"
#include "tool_arguments.h"

namespace vurn {
namespace {

using test::FakeIspModule;
using test::FakePort;

class IspSessionTest : public ::testing::Test {
protected:
    IspExitCode run() { return IspSession(port_, clock_, image_).run(); }

    // Declared before module_, which hooks into it on construction.
    FakePort port_;
    FakeIspModule module_{port_};
    // 4096 ticks before the 32-bit counter returns to 0, so a 5000 ms wait ends at tick 904, below
    // its start.
    ManualClock clock_{0xFFFFF000u};  // wraps during the run
    SecondStageImage image_ = builtinSecondStageImage();
};

TEST_F(IspSessionTest, ProgramsTheWholeImageAndClosesThePort) {
    EXPECT_EQ(run(), IspExitCode::Completed);
    EXPECT_EQ(module_.image(), image_.bytes);
    // Rounded up to 128-byte blocks: 300 bytes would give (300 + 127) / 128 = 3.
    EXPECT_EQ(module_.blocks.size(), (image_.bytes.size() + 127) / 128);
    EXPECT_EQ(module_.finishRequests, 1);
    // The fake starts at 2400 baud, so this proves that the session set the rate; the three
    // settings below are the fake's defaults already.
    EXPECT_EQ(port_.BaudRate(), cbr57600);
    EXPECT_EQ(port_.Parity(), paNone);
    EXPECT_EQ(port_.Stopbits(), sb1_0);
    EXPECT_EQ(port_.Databits(), da8);
    EXPECT_FALSE(port_.IsOpen());
}

TEST_F(IspSessionTest, EachOutcomeHasItsExitCode) {
    const struct {
        const char* name;
        std::function<void(FakeIspModule&, FakePort&, SecondStageImage&)> setUp;
        IspExitCode expected;
    } rows[] = {
        {"same version", [](auto& m, auto&, auto& image) { m.heldVersion = image.version; },
         IspExitCode::SameVersion},
        {"hello answered with an unknown status",
         [](auto& m, auto&, auto&) { m.helloReplyOverride = {{isp::kHello, isp::kWritten}}; },
         IspExitCode::AnotherError},
        {"hello answered as another command",
         [](auto& m, auto&, auto&) { m.helloReplyOverride = {{isp::kFinish, isp::kReady}}; },
         IspExitCode::AnotherError},
        {"silent module", [](auto& m, auto&, auto&) { m.silent = true; }, IspExitCode::NoCommunication},
        {"silent after hello", [](auto& m, auto&, auto&) { m.silentAfterHello = true; },
         IspExitCode::NoCommunication},
        {"block refused", [](auto& m, auto&, auto&) { m.failingBlock = 3; }, IspExitCode::ProgrammingError},
        {"finish refused", [](auto& m, auto&, auto&) { m.failFinish = true; }, IspExitCode::ProgrammingError},
        {"port cannot be opened", [](auto&, auto& p, auto&) { p.openSucceeds = false; },
         IspExitCode::PortOpenError},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Own objects for each row, so a fault set by one cannot reach the next.
        FakePort port;
        FakeIspModule module(port);
        ManualClock clock;
        SecondStageImage image = builtinSecondStageImage();
        row.setUp(module, port, image);
        EXPECT_EQ(IspSession(port, clock, image).run(), row.expected);
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST_F(IspSessionTest, ADamagedImageIsReportedBeforeThePortIsTouched) {
    std::string damaged(image_.bytes);
    // One flipped bit, with the image's crc left as it was, must be enough. The index needs an
    // image longer than 1000 bytes.
    damaged[1000] ^= 0x01;
    image_.bytes = damaged;
    EXPECT_EQ(run(), IspExitCode::CorruptedProgramFile);
    EXPECT_EQ(port_.opens, 0);
}

TEST_F(IspSessionTest, HelloIsRepeatedEvery500MsForFiveSeconds) {
    module_.silent = true;
    const std::uint32_t start = clock_.tickNow();
    EXPECT_EQ(run(), IspExitCode::NoCommunication);
    EXPECT_EQ(port_.writes.size(), 10u);
    EXPECT_GE(ticksSince(start, clock_.tickNow()), 5000u);
    EXPECT_LT(ticksSince(start, clock_.tickNow()), 5100u);
}

TEST_F(IspSessionTest, ABlockIsSentThreeTimesBeforeGivingUp) {
    // The hello still succeeds, so the silence begins at the first block.
    module_.silentAfterHello = true;
    EXPECT_EQ(run(), IspExitCode::NoCommunication);
    ASSERT_EQ(port_.writes.size(), 4u);
    EXPECT_EQ(port_.writes[1], port_.writes[3]);
}

TEST_F(IspSessionTest, LostAndDamagedRepliesAreSurvived) {
    module_.helloRepliesToLose = 3;
    module_.corruptFirstHelloReply = true;
    // Two losses are the most a block can survive with three sends.
    module_.blockRepliesToLose[0] = 2;
    module_.blockRepliesToLose[31] = 1;
    // False starts for the reply search: an 'i', a zero byte, and another 'i' directly before the
    // real one.
    module_.noiseBeforeReplies = std::string("\x69\x00i", 3);
    EXPECT_EQ(run(), IspExitCode::Completed);
    // 3 lost, 1 damaged, then 1 good.
    EXPECT_EQ(module_.helloRequests, 5);
    EXPECT_EQ(module_.blockRequests[0], 3);
    // Needs an image of more than 31 * 128 = 3968 bytes, or block 31 would not exist.
    EXPECT_EQ(module_.blockRequests[31], 2);
    EXPECT_EQ(module_.image(), image_.bytes);
}

TEST(IspFrames, RequestCarriesLengthAndCheck) {
    // 0x48 + 2 + 0x01 + 0x05 = 0x50, so the check is 0xB0.
    EXPECT_EQ(makeIspRequest(isp::kHello, std::string("\x01\x05", 2)), std::string("\x00IH\x02\x01\x05\xB0", 7));
    // An empty payload still gets its length byte and check: 0x46 + 0x00 + 0xBA = 0x100.
    EXPECT_EQ(makeIspRequest(isp::kFinish, ""), std::string("\x00IF\x00\xBA", 5));
    // One byte more than 2 index bytes and 128 of data.
    EXPECT_THROW(makeIspRequest(isp::kBlock, std::string(131, 'x')), std::length_error);
}

// Noise is dropped, but an incomplete reply stays in the buffer so that its check byte can still
// arrive. In the row with two 'i', reading from the first gives 0x69 + 0x42 + 0x4B = 0xF6, not 0
// modulo 256, so the search must resume one byte later; skipping four would lose the good reply.
TEST(IspFrames, ReplyIsFoundAmongNoiseAndDamage) {
    const struct {
        const char* name;
        std::string received;
        std::optional<std::pair<int, int>> reply;
        std::string left;
    } rows[] = {
        {"exact", "iHR\x66", {{'H', 'R'}}, ""},
        {"noise first", "\x01\x02iHR\x66" "extra", {{'H', 'R'}}, "extra"},
        {"still arriving", "xxiHR", std::nullopt, "iHR"},
        {"bad check then good", "iHR\x67iBK\x73", {{'B', 'K'}}, ""},
        {"tag inside a damaged reply", "iiBK\x73", {{'B', 'K'}}, ""},
        {"nothing", "abc", std::nullopt, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string received = row.received;
        const auto reply = takeIspReply(received);
        ASSERT_EQ(reply.has_value(), row.reply.has_value());
        if (reply) {
            EXPECT_EQ(reply->command, row.reply->first);
            EXPECT_EQ(reply->status, row.reply->second);
        }
        EXPECT_EQ(received, row.left);
    }
}

TEST(SecondStageImage, CheckCatchesDamage) {
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);  // the CRC-32 check value
    const SecondStageImage image = builtinSecondStageImage();
    EXPECT_TRUE(imageIsIntact(image));
    std::string shortened(image.bytes.substr(1));
    EXPECT_FALSE(imageIsIntact({image.version, shortened, image.crc}));
}

// A refused command line gives nullopt, while an empty port name is accepted and stays empty,
// without a bare "COM".
TEST(ToolDeviceName, AcceptsOnlyPortAndKeyword) {
    using Args = std::vector<std::string>;
    const struct {
        Args arguments;
        PortNaming naming;
        std::optional<std::string> device;
    } rows[] = {
        {{"/dev/ttyUSB0", "FULLAUTO"}, PortNaming::DevicePath, "/dev/ttyUSB0"},
        {{"3", "FULLAUTO"}, PortNaming::ComNumber, "COM3"},
        {{"", "FULLAUTO"}, PortNaming::DevicePath, ""},
        {{"", "FULLAUTO"}, PortNaming::ComNumber, ""},
        {{"/dev/ttyUSB0"}, PortNaming::DevicePath, std::nullopt},
        {{"/dev/ttyUSB0", "fullauto"}, PortNaming::DevicePath, std::nullopt},
        {{"/dev/ttyUSB0", "FULLAUTO", "x"}, PortNaming::DevicePath, std::nullopt},
        {{}, PortNaming::DevicePath, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(toolDeviceName(row.arguments, row.naming), row.device);
    }
}

}  // namespace
}  // namespace vurn
