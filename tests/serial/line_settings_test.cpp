/*
 * Checks the functions that write line settings into a termios record, working on records in
 * memory with no port opened. applyLineSetting changes one setting and returns whether the value
 * can be expressed, and makeRaw turns off whatever would alter the bytes. Each check looks at the
 * bits that must change and, where it matters, at those that must not.
 */
#include "posix_line_settings.h"

#include <gtest/gtest.h>

namespace vurn::serialio {
namespace {

TEST(LineSettings, EachSettingChangesOnlyItsOwnBits) {
    struct Case {
        LineField field;
        std::uint32_t value;
        tcflag_t mask;
        tcflag_t expected;
    };
    const tcflag_t parityBits = PARENB | PARODD | CMSPAR;
    // Parity 3 and 4 are mark and space, which CMSPAR makes out of odd and even. termios has no
    // setting for one and a half stop bits, so values 1 and 2 both set CSTOPB.
    const Case cases[] = {
        {LineField::Parity, 0, parityBits, 0},
        {LineField::Parity, 1, parityBits, PARENB | PARODD},
        {LineField::Parity, 2, parityBits, PARENB},
        {LineField::Parity, 3, parityBits, PARENB | PARODD | CMSPAR},
        {LineField::Parity, 4, parityBits, PARENB | CMSPAR},
        {LineField::StopBits, 0, CSTOPB, 0},
        {LineField::StopBits, 1, CSTOPB, CSTOPB},
        {LineField::StopBits, 2, CSTOPB, CSTOPB},
        {LineField::ByteSize, 5, CSIZE, CS5},
        {LineField::ByteSize, 6, CSIZE, CS6},
        {LineField::ByteSize, 7, CSIZE, CS7},
        {LineField::ByteSize, 8, CSIZE, CS8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.field) << "=" << c.value);
        // From all zeros the needed bits must be set, from all ones the others cleared: parity 2
        // has to take PARODD and CMSPAR out of a full record.
        for (const tcflag_t start : {tcflag_t{0}, static_cast<tcflag_t>(~tcflag_t{0})}) {
            termios t{};
            t.c_cflag = start;
            t.c_iflag = IXON;
            ASSERT_TRUE(applyLineSetting(t, c.field, c.value));
            EXPECT_EQ(t.c_cflag & c.mask, c.expected);
            EXPECT_EQ(t.c_cflag & ~c.mask, start & ~c.mask);
            EXPECT_EQ(t.c_iflag, static_cast<tcflag_t>(IXON));
        }
    }
}

TEST(LineSettings, ValuesPosixCannotExpressLeaveTheRecordAlone) {
    const std::pair<LineField, std::uint32_t> cases[] = {
        {LineField::ByteSize, 4}, {LineField::ByteSize, 9}, {LineField::Parity, 5},
        {LineField::StopBits, 3}, {LineField::BaudRate, 12345},
    };
    for (const auto& [field, value] : cases) {
        termios t{};
        // Starts from valid, non-zero settings, so a refused call that had already cleared a field
        // would be noticed.
        t.c_cflag = CS8 | PARENB;
        ::cfsetospeed(&t, B57600);
        EXPECT_FALSE(applyLineSetting(t, field, value)) << int(field) << "=" << value;
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8 | PARENB));
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
    }
}

TEST(LineSettings, EveryBaudRateOfTheTableIsKnown) {
    for (const std::uint32_t baud : {110u, 300u, 1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u,
                                     230400u, 460800u, 500000u, 921600u}) {
        termios t{};
        EXPECT_TRUE(applyLineSetting(t, LineField::BaudRate, baud)) << baud;
    }
    // The loop checks only that each rate is accepted. Here one is read back, as the input speed,
    // to show that it is stored.
    termios t{};
    ASSERT_TRUE(applyLineSetting(t, LineField::BaudRate, 921600));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B921600));
}

TEST(LineSettings, RawModeTurnsOffEveryTranslation) {
    termios t{};
    t.c_iflag = ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
    t.c_cflag = CRTSCTS | CS8;
    makeRaw(t);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    // Only CS8 was set before the call, so makeRaw has to add the other two: without CREAD nothing
    // is received, and without CLOCAL the modem lines would matter.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | CSIZE), static_cast<tcflag_t>(CLOCAL | CREAD | CS8));
}

}  // namespace
}  // namespace vurn::serialio
