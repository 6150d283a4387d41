/*
 * Plays the host against a simulated module and checks its answers, its mode, its reported events
 * and its flash. A run has a fixed order: the presence request moves the application to the
 * bootloader, 0x01 erases, 0x12 invites lines, numbered lines carry the image, and 0x10 returns to
 * the application. Each request carries a key and the reply is scrambled with what that key has
 * become, so expected replies are worked out from the request's key and command. Time moves only
 * as far as a test asks, in milliseconds.
 */
#include "host_frames.h"

#include "scrambler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace vurn;
using namespace vurn::test;

namespace {

// Decodes the status byte of a boot version reply the way a host does.
std::uint8_t decodedStatus(const std::string& reply, std::uint16_t keyAfterCommand) {
    std::string status;
    // The status is the first byte after the three of the frame head. It is unscrambled with the
    // key the command left behind, not the one sent in the request, because the reply carries on
    // where the request stopped.
    unscramble(reply.substr(3, 1), 1, status, keyAfterCommand);
    return static_cast<std::uint8_t>(status[0]);
}

}  // namespace

TEST(Bootloader, EraseFrameWorkedOutByHand) {
    // Key 0: the command 0x01 goes out as 0x01 + 0xA3 = 0xA4. The key after it
    // is 0xA4 rotated (0x0148), complemented (0xFEB7) and swapped (0xB7FE), so
    // the reply 0x02 comes back as 0x02 + 0xA3 - 0xB7 = 0xEE.
    ModuleSettings s;
    s.eraseMs = 300;
    Host host(s);
    EXPECT_EQ(host.exchange(presenceRequest()), "ist");
    // 250 ms is short of the 300 ms erase, so nothing comes yet; the 100 ms waited below pass its
    // end.
    EXPECT_EQ(host.exchange(bytes({0xEE, 0xEE, 0x00, 0x00, 0x00, 0xA4}), 250), "");
    EXPECT_TRUE(host.module.erasing());
    EXPECT_EQ(host.wait(100), bytes({0xEE, 0xEE, 0x00, 0xEE}));
    EXPECT_TRUE(host.module.erased());
}

TEST(Bootloader, WholeRunWritesTheImageAndReturnsToTheApplication) {
    Host host;
    EXPECT_EQ(host.exchange(versionRequest()), "vz124010125");
    EXPECT_EQ(host.module.mode(), ModuleMode::Application);
    EXPECT_EQ(host.exchange(presenceRequest()), "ist");
    EXPECT_EQ(host.module.mode(), ModuleMode::Bootloader);

    const std::uint16_t versionKey = 0xBEEF;
    std::string scrambledCommand;
    // Only the returned key is wanted here, for reading the reply; the scrambled command itself
    // goes unused.
    const std::uint16_t after = scramble(std::string(1, '\0'), 1, scrambledCommand, versionKey);
    const std::string version = host.exchange(commandFrame(versionKey, 0x00));
    // A shorter reply stops the test here, before decodedStatus takes the byte at index 3.
    ASSERT_GE(version.size(), 9u);
    EXPECT_EQ(version.substr(0, 3), bytes({0xEE, 0xEE, 0x00}));
    EXPECT_EQ(decodedStatus(version, after), 0x0F);

    EXPECT_EQ(host.exchange(commandFrame(0x0102, 0x01), 600), commandReply(0x0102, 0x01, 0x02));
    EXPECT_EQ(host.exchange(commandFrame(0xFFFE, 0x12)), commandReply(0xFFFE, 0x12, 0x12));

    // Low data, an extended linear address to 0x0001xxxx, high data, end of file.
    const std::string lines[] = {
        clearLine(0, 0x00, 0x0010, "ABCD"),
        clearLine(1, 0x04, 0x0000, bytes({0x00, 0x01})),
        clearLine(2, 0x00, 0xFFFE, bytes({0x00, 0xFF})),
        clearLine(3, 0x01, 0x0000, ""),
    };
    const std::uint16_t keys[] = {0x0001, 0x1234, 0x8000, 0x0000};
    for (int i = 0; i < 4; ++i) {
        // The end of file line is acknowledged with 0x01, the others with 0x12.
        EXPECT_EQ(host.exchange(lineFrame(keys[i], lines[i])), lineReply(keys[i], i == 3 ? 0x01 : 0x12)) << i;
    }
    // The address and end of file lines count as written too, though they put no data in the
    // flash.
    EXPECT_EQ(host.module.linesWritten(), 4u);
    EXPECT_TRUE(host.module.programmed());
    // The address line sets the upper half to 0x0001, so 0xFFFE in the third line lands at
    // 0x1FFFE. The 0xFF byte there is listed as programmed like any other value.
    const std::map<std::uint32_t, std::uint8_t> want = {
        {0x10, 'A'}, {0x11, 'B'}, {0x12, 'C'}, {0x13, 'D'}, {0x1FFFE, 0x00}, {0x1FFFF, 0xFF}};
    EXPECT_EQ(host.module.flashContents(), want);

    EXPECT_EQ(host.exchange(commandFrame(0x4321, 0x10)), commandReply(0x4321, 0x10, 0x10));
    EXPECT_EQ(host.module.mode(), ModuleMode::Application);
    EXPECT_EQ(host.exchange(versionRequest()), "vz124010125");
    // Leaving the bootloader keeps the image: four bytes from the first line and two from the
    // third.
    EXPECT_EQ(host.module.flash().programmedCount(), 6u);
}

TEST(Bootloader, FramesInPiecesAfterNoise) {
    Host host;
    // The noise holds the frame head's bytes 0xEE and 0x00, but never 0xEE 0xEE 0x00 in a row, so
    // a receiver must start over without losing the real head behind it.
    const std::string noise = bytes({0x13, 0xEE, 0x00, 0xEE, 0x37});
    std::string run = noise + presenceRequest() + noise + commandFrame(0x5A5A, 0x01);
    std::string got;
    // One byte a millisecond. The module changes to the bootloader midway, after the presence
    // request, so the second noise and the erase frame are read in the other mode.
    for (char b : run) {
        host.module.receive(std::string(1, b), host.now);
        got += host.wait(1);
    }
    got += host.wait(600);
    EXPECT_EQ(got, "ist" + commandReply(0x5A5A, 0x01, 0x02));

    const std::string frame = lineFrame(0x7777, clearLine(0, 0x00, 0x0100, std::string(200, '\x5A')));
    host.exchange(commandFrame(0x0F0F, 0x12));
    std::string lineAnswer;
    // The answers of all the pieces are joined, so a reply to an unfinished frame would show up as
    // well as a missing one.
    for (std::size_t at = 0; at < frame.size(); at += 37) lineAnswer += host.exchange(frame.substr(at, 37), 2);
    EXPECT_EQ(lineAnswer, lineReply(0x7777, 0x12));
    EXPECT_EQ(host.module.flash().programmedCount(), 200u);
}

TEST(Bootloader, BadLinesGetNoAnswerAndWriteNothing) {
    std::string badCheck = clearLine(0, 0x00, 0x0000, "xy");
    // The check byte is the last of the clear line; one more makes it wrong and leaves the rest
    // intact.
    badCheck.back() = static_cast<char>(badCheck.back() + 1);
    const struct {
        const char* name;
        std::string line;
        std::uint32_t flashSize;
    } cases[] = {
        {"check byte", badCheck, 1u << 20},
        {"sequence", clearLine(1, 0x00, 0x0000, "xy"), 1u << 20},
        {"record type", clearLine(0, 0x07, 0x0000, "xy"), 1u << 20},
        {"end of file with data", clearLine(0, 0x01, 0x0000, "xy"), 1u << 20},
        {"beyond the flash", clearLine(0, 0x00, 0x0FFF, "xy"), 0x1000},
    };
    // In the last case the flash ends at 0x0FFF, so "x" would fit and "y" would not: the line is
    // refused whole, with not even the first byte written. A new host for each case keeps the
    // count of refusals at one.
    for (const auto& c : cases) {
        ModuleSettings s;
        s.flashSize = c.flashSize;
        Host host(s);
        host.prepareForLines();
        EXPECT_EQ(host.exchange(lineFrame(0x4444, c.line)), "") << c.name;
        EXPECT_EQ(host.module.flash().programmedCount(), 0u) << c.name;
        EXPECT_EQ(eventsNamed(host.report, "refused").size(), 1u) << c.name;
        // The host's next good line is taken as the first one.
        const std::string good = clearLine(0, 0x00, 0x0000, "ok");
        EXPECT_EQ(host.exchange(lineFrame(0x4444, good)), lineReply(0x4444, 0x12)) << c.name;
    }
}

TEST(Bootloader, ResentLineIsAnsweredAgainButWrittenOnce) {
    Host host;
    host.prepareForLines();
    // The same frame goes twice, key included, as from a host that missed the answer, so both
    // replies must be equal byte for byte.
    const std::string frame = lineFrame(0x9999, clearLine(0, 0x00, 0x0000, "abc"));
    EXPECT_EQ(host.exchange(frame), lineReply(0x9999, 0x12));
    EXPECT_EQ(host.exchange(frame), lineReply(0x9999, 0x12));
    EXPECT_EQ(host.module.linesWritten(), 1u);
    EXPECT_EQ(eventsNamed(host.report, "resend").size(), 1u);
    // The sequence moved on once: line 1 is next, not line 2.
    EXPECT_EQ(host.exchange(lineFrame(0x9998, clearLine(2, 0x00, 0x0003, "d"))), "");
    EXPECT_EQ(host.exchange(lineFrame(0x9998, clearLine(1, 0x00, 0x0003, "d"))), lineReply(0x9998, 0x12));
}

TEST(Bootloader, RefusesWorkBeforeErase) {
    Host host;
    host.exchange(presenceRequest());
    // Two gates stand before a line, the erase and then the invitation. Here the invitation itself
    // comes too early, and it is refused without an answer but with a reason in the report.
    EXPECT_EQ(host.exchange(commandFrame(0x2222, 0x12)), "");
    EXPECT_EQ(host.exchange(lineFrame(0x3333, clearLine(0, 0x00, 0, "a"))), "");
    const auto refused = eventsNamed(host.report, "refused");
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_NE(refused[0].find("not erased"), std::string::npos);
    EXPECT_NE(refused[1].find("not erased"), std::string::npos);

    // Erased but not invited: still no line.
    host.exchange(commandFrame(0x1111, 0x01), 600);
    EXPECT_EQ(host.exchange(lineFrame(0x3333, clearLine(0, 0x00, 0, "a"))), "");
    EXPECT_EQ(host.module.flash().programmedCount(), 0u);
}

TEST(Bootloader, FramesDuringEraseAreIgnored) {
    ModuleSettings s;
    s.eraseMs = 1000;
    Host host(s);
    host.exchange(presenceRequest());
    host.exchange(commandFrame(0x1111, 0x01), 100);
    EXPECT_EQ(host.exchange(commandFrame(0x2222, 0x12), 100), "");
    // The erase ends 1000 ms after its frame and 200 have gone by, so 900 more pass the end. Only
    // the erase is answered: the invitation sent meanwhile is not kept for later.
    EXPECT_EQ(host.wait(900), commandReply(0x1111, 0x01, 0x02));
}

TEST(Bootloader, VersionReplyCarriesTheSetStatus) {
    // 0x8F has the top bit set: it must come back as 143, not as a negative number from a signed
    // char.
    for (int status : {0x0F, 0x8F, 0x0E}) {
        ModuleSettings s;
        s.bootStatus = static_cast<std::uint8_t>(status);
        Host host(s);
        host.exchange(presenceRequest());
        std::string ignored;
        const std::uint16_t after = scramble(std::string(1, '\0'), 1, ignored, 0x0203);
        const std::string reply = host.exchange(commandFrame(0x0203, 0x00));
        ASSERT_GE(reply.size(), 9u);
        EXPECT_EQ(decodedStatus(reply, after), status);
    }
}

TEST(Bootloader, ImageBeyond64KiBWithSequenceWrap) {
    // 600 lines: the sequence byte wraps twice, and the image crosses into the
    // second 64 KiB bank through an extended linear address record.
    std::string image(600 * 128 - 6, '\0');
    // A fixed seed gives the same image and keys in each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (auto& b : image) b = static_cast<char>(rng());
    Host host;
    host.prepareForLines();
    std::uint8_t sequence = 0;
    std::uint32_t upper = 0;
    std::uint32_t sent = 0;
    auto send = [&](std::uint8_t type, std::uint16_t address, const std::string& data) {
        const auto key = static_cast<std::uint16_t>(rng());
        const std::uint8_t ack = type == 0x01 ? 0x01 : 0x12;
        // A failed assertion leaves only this lambda: the loop goes on and sent stays behind,
        // while the sequence has already moved.
        ASSERT_EQ(host.exchange(lineFrame(key, clearLine(sequence++, type, address, data)), 2), lineReply(key, ack))
            << "line " << sent;
        ++sent;
    };
    for (std::uint32_t at = 0; at < image.size(); at += 128) {
        // The bank changes at 65536, which is 512 lines of 128, so no data line straddles it. The
        // upper half goes as two bytes, high one first: 0x00 0x01.
        if ((at >> 16) != upper) {
            upper = at >> 16;
            send(0x04, 0, bytes({static_cast<int>(upper >> 8), static_cast<int>(upper & 0xFF)}));
        }
        send(0x00, static_cast<std::uint16_t>(at & 0xFFFF), image.substr(at, 128));
    }
    send(0x01, 0, "");
    // 600 data lines, one address line and the end of file make 602.
    EXPECT_EQ(host.module.linesWritten(), sent);
    ASSERT_EQ(host.module.flash().programmedCount(), image.size());
    const auto& flash = host.module.flash().image();
    // The cast matters where char is signed: a byte of 0x80 would compare as -128 against 128.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}
