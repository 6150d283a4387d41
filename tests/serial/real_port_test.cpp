// The serial component on a real kernel driver (a USB adapter, a 16550),
// named by VURN_REAL_PORT. The other end of the line must echo every byte;
// scripts/test-stages/50-guest-serial.sh provides both in a virtual machine.
// Runs as root: it tries the port as another user too.
#include "async64.h"
#include "gui_queue_thread.h"
#include "receiver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

namespace vurn {
namespace {

using namespace std::chrono_literals;
using serialio::OpenFailure;

std::string portUnderTest() {
    const char* port = std::getenv("VURN_REAL_PORT");
    return port ? port : "";
}

// The settings as the driver keeps them, read through a descriptor of our
// own (root passes the exclusive mark; the lock is only advisory).
termios driverSettings(const std::string& port) {
    termios t{};
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << port << ": " << std::strerror(errno);
    if (fd < 0) return t;
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    return t;
}

// errno of an open of `port` by the user `uid` in a child process; 0 when it opened.
int openErrorAs(const std::string& port, uid_t uid) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(254);
        const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd < 0 ? (errno & 0xFF) : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

class RealPort : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(port.empty()) << "VURN_REAL_PORT names the port to test";
        CommTimeout = kDefaultCommTimeout;
        comm.setDeviceName(port);
        comm.setBaudRate(cbr57600);
    }
    void TearDown() override { CommTimeout = kDefaultCommTimeout; }

    // Writes `data` and reads back the other end's echo.
    std::string roundTrip(const std::string& data) {
        EXPECT_EQ(comm.Write(data.data(), static_cast<std::int32_t>(data.size())),
                  static_cast<std::int32_t>(data.size()));
        std::string back(data.size(), '\0');
        std::size_t got = 0;
        while (got < back.size()) {
            const std::int32_t n = comm.Read(back.data() + got, static_cast<std::int32_t>(back.size() - got));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        back.resize(got);
        return back;
    }

    const std::string port = portUnderTest();
    GuiQueueThread gui;
    TComm64 comm{gui};
};

TEST_F(RealPort, OpensExclusivelyAgainstTheComponentAndOtherUsers) {
    ASSERT_EQ(::getuid(), 0u) << "run as root, to try the port as another user";
    const uid_t nobody = 65534;
    // The node must let the other user in, so that only the exclusive mark
    // can keep it out.
    ASSERT_EQ(openErrorAs(port, nobody), 0) << "make " << port << " read-writable for all before this test";

    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    TComm64 other(gui);
    other.setDeviceName(port);
    EXPECT_FALSE(other.Open());
    EXPECT_EQ(other.lastOpenFailure(), OpenFailure::InUse) << other.lastOpenError();
    EXPECT_EQ(openErrorAs(port, nobody), EBUSY);

    comm.Close();
    EXPECT_EQ(openErrorAs(port, nobody), 0) << "the exclusive mark outlived Close";
    EXPECT_TRUE(other.Open()) << other.lastOpenError();
}

TEST_F(RealPort, LineSettingsReachTheDriver) {
    struct Case {
        TBaudRate baud;
        speed_t speed;
        TParity parity;
        tcflag_t parityBits;
        TStopbits stop;
        TDatabits data;
        tcflag_t size;
    };
    const tcflag_t parityMask = PARENB | PARODD | CMSPAR;
    // A real driver keeps what a pseudo-terminal drops: parity and data
    // bits. FTDI chips have no 5 or 6 data bits (ftdi_sio keeps the previous
    // size), so only 7 and 8 are asked of every driver.
    const Case cases[] = {
        {cbr9600, B9600, paNone, 0, sb1_0, da8, CS8},
        {cbr19200, B19200, paEven, PARENB, sb2_0, da7, CS7},
        {cbr38400, B38400, paOdd, PARENB | PARODD, sb1_0, da8, CS8},
        {cbr115200, B115200, paMark, PARENB | PARODD | CMSPAR, sb1_0, da7, CS7},
        {cbr4800, B4800, paSpace, PARENB | CMSPAR, sb2_0, da7, CS7},
        {cbr57600, B57600, paNone, 0, sb1_0, da8, CS8},
    };
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "baud " << baudRateValue(c.baud) << " parity " << int(c.parity)
                                        << " stop " << int(c.stop) << " data " << int(c.data));
        comm.setBaudRate(c.baud);
        comm.setParity(c.parity);
        comm.setStopbits(c.stop);
        comm.setDatabits(c.data);
        const termios t = driverSettings(port);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & parityMask, c.parityBits);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop == sb2_0);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    }
    // Settings reopened anew: what a run after the ISP tool gets.
    comm.Close();
    comm.setBaudRate(cbr9600);
    ASSERT_TRUE(comm.Open());
    EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(driverSettings(port))), static_cast<speed_t>(B9600));
}

TEST_F(RealPort, ModemLinesCanBeRead) {
    serialio::OpenError error;
    const auto link = serialio::SerialLink::open(port, error);
    ASSERT_TRUE(link) << error.message;
    std::uint32_t status = 0xFFFFFFFF;
    EXPECT_TRUE(link->modemStatus(status)) << "the driver has modem lines";
    const std::uint32_t lines = serialio::MS_CTS_ON | serialio::MS_DSR_ON | serialio::MS_RING_ON | serialio::MS_RLSD_ON;
    EXPECT_EQ(status & ~lines, 0u);
    EXPECT_FALSE(link->clearErrors().errors & serialio::CE_HANGUP);
    link->close();
    EXPECT_FALSE(link->modemStatus(status));
}

TEST_F(RealPort, EveryByteValueTravelsUnchanged) {
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    // Flow-control, line-end and signal characters a cooked line would eat or turn.
    std::string all;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(roundTrip(all), all);
    for (int frame = 0; frame < 30; ++frame) {
        const std::string data(40, static_cast<char>(0xEE - frame));
        ASSERT_EQ(roundTrip(data), data) << "frame " << frame;
    }
    EXPECT_EQ(comm.FailCount(), 0);
}

TEST_F(RealPort, ReadsTimeOutAndEndOnSilence) {
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    CommTimeout = 300;
    char buf[16];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(comm.Read(buf, 4), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 290ms);
    EXPECT_EQ(comm.FailCount(), 1);
    EXPECT_TRUE(comm.IsOpen());

    // With a long time-out a read still ends with what came once the line
    // falls silent.
    CommTimeout = 60000;
    ASSERT_EQ(comm.Write("abc", 3), 3);
    start = std::chrono::steady_clock::now();
    ASSERT_EQ(comm.Read(buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(comm.FailCount(), 0);
}

TEST_F(RealPort, CloseEndsAReadWaitingOnAnotherThread) {
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    CommTimeout = 60000;
    char buf[8];
    auto read = std::async(std::launch::async, [&] { return comm.Read(buf, 8); });
    std::this_thread::sleep_for(200ms);
    comm.Close();
    ASSERT_EQ(read.wait_for(30s), std::future_status::ready) << "Close left a reader blocked";
    EXPECT_EQ(read.get(), -1);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_TRUE(comm.Open()) << "the port was not released: " << comm.lastOpenError();
}

TEST_F(RealPort, EventThreadHandsOverReceivedBytesAndNothingElse) {
    test::Receiver receiver(comm, gui);
    std::atomic<int> others{0};
    comm.setOnCTSSignal([&](CommPort&, bool) { ++others; });
    comm.setOnDSRSignal([&](CommPort&, bool) { ++others; });
    comm.setOnRLSDSignal([&](CommPort&) { ++others; });
    comm.setOnRingSignal([&](CommPort&) { ++others; });
    comm.setOnBreakSignal([&](CommPort&) { ++others; });
    std::atomic<std::int32_t> errors{0};
    comm.setOnErrorSignal([&](CommPort&, std::int32_t e) { errors |= e; });
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    EXPECT_EQ(comm.activeCommMask(), 0x01FFu);
    // Quiet modem lines must not make the event thread report changes.
    std::this_thread::sleep_for(1s);

    std::string sent;
    for (int i = 0; i < 600; ++i) sent.push_back(static_cast<char>('A' + i % 26));
    ASSERT_EQ(comm.Write(sent.data(), static_cast<std::int32_t>(sent.size())), 600);
    EXPECT_EQ(receiver.waitFor(sent.size(), 30s), sent);
    EXPECT_FALSE(receiver.offGuiThread());
    gui.drain();
    EXPECT_EQ(others.load(), 0);
    EXPECT_EQ(errors.load(), 0);
    comm.Close();
}

}  // namespace
}  // namespace vurn
