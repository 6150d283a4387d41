/*
 * Checks how TComm64 opens, closes and configures a port, with one end of a pseudo-terminal as the
 * device and the other as the observer. The fixture hands out a closed component, and tests that
 * need a live port point it at the pty's path first. Results are read both from the component's
 * own state and from the termios that the pair shares. The closing test needs no port and compares
 * the translated enumerations with literal numbers.
 */
#include "async64.h"
#include "gui_queue_thread.h"
#include "pty_pair.h"

#include <gtest/gtest.h>

#include <termios.h>

namespace vurn {
namespace {

using serialio::OpenFailure;
using test::PtyPair;

// The pty pair shares one termios, so the master sees what the port set.
termios settingsSeenBy(const PtyPair& pty) {
    // Zeroed because a failed EXPECT_EQ does not leave the function: the caller then still gets a
    // defined record.
    termios t{};
    EXPECT_EQ(::tcgetattr(pty.master(), &t), 0);
    return t;
}

class CommOpen : public ::testing::Test {
protected:
    // gui has to be declared before comm, which is built from it. Destruction runs the other way:
    // comm first, then the pty and the GUI thread.
    GuiQueueThread gui;
    PtyPair pty;
    TComm64 comm{gui};
};

TEST_F(CommOpen, PropertiesStartAtTheComponentDefaults) {
    EXPECT_EQ(comm.DeviceName(), "COM2");
    EXPECT_EQ(comm.BaudRate(), cbr2400);
    EXPECT_EQ(comm.Parity(), paNone);
    EXPECT_EQ(comm.Stopbits(), sb1_0);
    EXPECT_EQ(comm.Databits(), da8);
    EXPECT_EQ(comm.MonitorEvents(), TC32EventType::all());
    EXPECT_EQ(comm.ReadBufferSize(), 1024);
    EXPECT_EQ(comm.WriteBufferSize(), 1024);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(CommTimeout.load(), 40000);
}

TEST_F(CommOpen, OpenCloseAndCloseAgain) {
    comm.setDeviceName(pty.path());
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_EQ(comm.lastOpenError(), "");
    EXPECT_EQ(comm.activeCommMask(), 0x01FFu);
    comm.Close();
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(comm.activeCommMask(), 0u);
    comm.Close();
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(CommOpen, SecondOpenOfAPortInUseIsRefusedUntilItIsClosed) {
    comm.setDeviceName(pty.path());
    ASSERT_TRUE(comm.Open());
    TComm64 other(gui);
    other.setDeviceName(pty.path());
    EXPECT_FALSE(other.Open());
    EXPECT_EQ(other.lastOpenFailure(), OpenFailure::InUse);
    EXPECT_NE(other.lastOpenError().find("in use"), std::string::npos) << other.lastOpenError();
    comm.Close();
    EXPECT_TRUE(other.Open()) << other.lastOpenError();
}

TEST_F(CommOpen, OpenOnAnOpenPortReopensWithAFreshFailCount) {
    comm.setDeviceName(pty.path());
    ASSERT_TRUE(comm.Open());
    CommTimeout = 50;
    char byte;
    // Nothing has been sent, so this read can only time out, after 50 ms. That gives the non-zero
    // count which reopening must clear.
    EXPECT_EQ(comm.Read(&byte, 1), -1);
    EXPECT_EQ(comm.FailCount(), 1);
    // The old handle must be released first, or the exclusive open would fail.
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    EXPECT_EQ(comm.FailCount(), 0);
    pty.send("x");
    EXPECT_EQ(comm.Read(&byte, 1), 1);
}

TEST_F(CommOpen, FailuresKeepTheirReason) {
    struct Case {
        std::string name;
        OpenFailure kind;
        std::string words;
    };
    const Case cases[] = {
        {"/dev/vurn-no-such-port", OpenFailure::Absent, "does not exist"},
        {"vurn-no-such-port", OpenFailure::Absent, "does not exist"},
        {"", OpenFailure::Absent, "does not exist"},
        {"/dev/null", OpenFailure::NotSerial, "not a serial port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One component serves all the cases, so each failure must replace the reason left before
        // it: the step to /dev/null turns Absent into NotSerial.
        comm.setDeviceName(c.name);
        EXPECT_FALSE(comm.Open());
        EXPECT_FALSE(comm.IsOpen());
        EXPECT_EQ(comm.lastOpenFailure(), c.kind);
        EXPECT_NE(comm.lastOpenError().find(c.words), std::string::npos) << comm.lastOpenError();
    }
    // A success clears the reason of the failure before it.
    comm.setDeviceName(pty.path());
    ASSERT_TRUE(comm.Open());
    EXPECT_EQ(comm.lastOpenFailure(), OpenFailure::None);
}

TEST_F(CommOpen, NameRelativeToDevIsFound) {
    // substr(5) below cuts off the five characters of "/dev/", so the path must begin with them:
    // /dev/pts/3 would become pts/3.
    ASSERT_EQ(pty.path().rfind("/dev/", 0), 0u);
    comm.setDeviceName(pty.path().substr(5));
    EXPECT_TRUE(comm.Open()) << comm.lastOpenError();
}

TEST_F(CommOpen, LineIsRawWithTheLineSettings) {
    comm.setDeviceName(pty.path());
    comm.setBaudRate(cbr57600);
    ASSERT_TRUE(comm.Open());
    const termios t = settingsSeenBy(pty);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B57600));
    // Each of these would act on the data: ECHO sends it back, ICANON holds it until a line end,
    // ISIG turns control characters into signals.
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
}

TEST_F(CommOpen, SettingsWrittenWhileOpenApplyAtOnce) {
    // A Linux pty keeps baud rate and stop bits but forces 8 bits without
    // parity; those two are checked on the translation itself below.
    comm.setDeviceName(pty.path());
    ASSERT_TRUE(comm.Open());
    comm.setBaudRate(cbr115200);
    comm.setStopbits(sb2_0);
    termios t = settingsSeenBy(pty);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    comm.setStopbits(sb1_0);
    EXPECT_EQ(settingsSeenBy(pty).c_cflag & CSTOPB, 0u);
}

TEST_F(CommOpen, BaudRateWrittenWhileClosedWaitsForTheNextOpen) {
    comm.setDeviceName(pty.path());
    comm.setBaudRate(cbr57600);
    ASSERT_TRUE(comm.Open());
    comm.Close();
    // The pty keeps its termios while the master is open, so the 57600 of the first session can
    // still be read after Close. A setter that touched the closed device would show here.
    comm.setBaudRate(cbr9600);
    // cfgetospeed wants an address and the helper returns a temporary. The cast makes it an
    // lvalue, and the temporary lives until the whole expression ends.
    EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(settingsSeenBy(pty))), static_cast<speed_t>(B57600));
    ASSERT_TRUE(comm.Open());
    EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(settingsSeenBy(pty))), static_cast<speed_t>(B9600));
}

TEST(CommTables, EnumerationsTranslateToThePlatformValues) {
    // Indexed by the enumerator itself, so the order here must match TBaudRate, with cbr110 as 0:
    // index 3 is cbr2400 and gives 2400.
    const std::uint32_t bauds[] = {110,   300,   1200,   2400,   4800,   9600,   19200,
                                   38400, 57600, 115200, 230400, 460800, 500000, 921600};
    for (int i = cbr110; i <= cbr921600; ++i) EXPECT_EQ(baudRateValue(static_cast<TBaudRate>(i)), bauds[i]);
    EXPECT_EQ(parityValue(paSpace), 4u);
    EXPECT_EQ(stopbitsValue(sb1_5), 1u);
    // Four data bits have a translation although applyLineSetting refuses them for a termios:
    // translating a value and accepting it are separate steps.
    EXPECT_EQ(databitsValue(da4), 4u);
    EXPECT_EQ(databitsValue(da8), 8u);

    const std::pair<TC32EventState, std::uint32_t> bits[] = {
        {evBreak, 0x0040}, {evCTS, 0x0008},    {evDSR, 0x0010},    {evError, 0x0080},  {evRing, 0x0100},
        {evRlsd, 0x0020},  {evRxChar, 0x0001}, {evRxFlag, 0x0002}, {evTxEmpty, 0x0004},
    };
    for (const auto& [member, bit] : bits) EXPECT_EQ(commMaskOf({member}), bit) << int(member);
    EXPECT_EQ(commMaskOf(TC32EventType::all()), 0x01FFu);
    EXPECT_EQ(commMaskOf({}), 0u);
    // Members combine by OR: 0x0001 for evRxChar and 0x0080 for evError give 0x0081.
    EXPECT_EQ(commMaskOf({evRxChar, evError}), 0x0081u);
}

}  // namespace
}  // namespace vurn
