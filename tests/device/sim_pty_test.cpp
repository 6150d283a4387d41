// Runs the real vurn480-sim and talks to it through its pseudo-terminal the
// way a host does, closing and reopening the port between sessions.
#include "host_frames.h"
#include "files.h"
#include "simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace vurn::test;
using vurn::test::Simulator;

namespace {

// A host's serial port: exclusive, raw.
class Port {
public:
    // On failure fd_ stays or becomes -1, which is what isOpen reports and what keeps the
    // destructor from closing anything.
    explicit Port(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd_ < 0) return;
        // TIOCEXCL makes later opens of the terminal fail, except for privileged processes. The
        // lock also turns away a second Port in that case, and LOCK_NB makes it fail at once
        // instead of waiting.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd_, TIOCEXCL) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        // Raw mode is needed for binary frames: otherwise the terminal would hold input back until
        // a newline, echo it and treat some bytes as control characters.
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~Port() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    // Sends, then reads until `want` bytes came or the generous limit passed.
    std::string exchange(const std::string& request, std::size_t want, int limitMs = 5000) {
        // A failed or short write comes back as text that matches no expected reply, so the
        // caller's comparison shows it.
        if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return "write failed";
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (got.size() < want && std::chrono::steady_clock::now() < end) {
            pollfd pfd{fd_, POLLIN, 0};
            // Short waits let the loop look at the deadline again after a timeout or an
            // interrupted poll.
            if (::poll(&pfd, 1, 50) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            // On a line that was hung up, read brings no bytes, so the loop runs to its limit and
            // returns what it has. One read may also bring more than was wanted; the surplus is
            // kept, so an overlong reply fails the comparison.
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int fd_ = -1;
};

}  // namespace

TEST(SimulatorOnPty, ServesAHostThatClosesAndReopensThePort) {
    const std::string dir = ::testing::TempDir();
    const std::string link = dir + "vurn-sim-test", hex = dir + "vurn-sim-test.hex", report = dir + "vurn-sim.jsonl";
    // The erase is kept short to save time, while the pace makes replies arrive spread out as on a
    // real line.
    Simulator sim({"--link", link, "--pace", "57600", "--erase-ms", "50", "--flash-out", hex, "--report", report});
    ASSERT_EQ(sim.slave().rfind("/dev/pts/", 0), 0u) << sim.slave();

    {  // The port test: open and close.
        // The simulator must outlive a host that opens the port and leaves without sending
        // anything.
        Port probe(link);
        ASSERT_TRUE(probe.isOpen());
    }
    {
        Port port(link);
        ASSERT_TRUE(port.isOpen());
        // While the host holds the port, nobody else gets it.
        Port intruder(link);
        EXPECT_FALSE(intruder.isOpen());
        EXPECT_EQ(port.exchange(versionRequest(), 11), "vz124010125");
        EXPECT_EQ(port.exchange(presenceRequest(), 3), "ist");
        // The lengths asked for are those of the replies: 11 for the version, 3 for "ist", and 4
        // for a boot reply, made of three head bytes and one scrambled byte. Each frame uses a new
        // key, and its reply is checked under that key.
        EXPECT_EQ(port.exchange(commandFrame(0x0102, 0x01), 4), commandReply(0x0102, 0x01, 0x02));
        EXPECT_EQ(port.exchange(commandFrame(0x0304, 0x12), 4), commandReply(0x0304, 0x12, 0x12));
        const std::string line = clearLine(0, 0x00, 0x0020, std::string(32, '\x42'));
        EXPECT_EQ(port.exchange(lineFrame(0x0506, line), 4), lineReply(0x0506, 0x12));
        // A line of type 0x01 without data ends the transfer and is answered with 0x01 instead of
        // 0x12.
        EXPECT_EQ(port.exchange(lineFrame(0x0708, clearLine(1, 0x01, 0, "")), 4), lineReply(0x0708, 0x01));
        EXPECT_EQ(port.exchange(commandFrame(0x090A, 0x10), 4), commandReply(0x090A, 0x10, 0x10));
    }
    {  // The ISP tool opens the port once more.
        Port port(link);
        ASSERT_TRUE(port.isOpen());
        EXPECT_EQ(port.exchange(ispRequest('H', bytes({0, 1})), 4), ispReply('H', 'R'));
    }
    sim.stop();
    // The process has to be gone before the files are read, since the checks below concern what it
    // leaves at its end.
    EXPECT_EQ(sim.wait(std::chrono::seconds(10)), 0);
    // The 32 bytes written at 0x0020 come out as two records of 16, at 0x0020 and 0x0030.
    EXPECT_EQ(readFile(hex), ":1000200042424242424242424242424242424242B0\n"
                             ":1000300042424242424242424242424242424242A0\n"
                             ":00000001FF\n");
    EXPECT_NE(readFile(report).find("\"event\":\"line-written\""), std::string::npos);
    EXPECT_NE(::access(link.c_str(), F_OK), 0) << "the link outlived the simulator";
}

TEST(SimulatorOnPty, EndsAfterTheIspStageWhenAsked) {
    Simulator sim({"--isp-outcome", "same-version", "--exit-after-isp"});
    Port port(sim.slave());
    ASSERT_TRUE(port.isOpen());
    EXPECT_EQ(port.exchange(ispRequest('H', bytes({0, 1})), 4), ispReply('H', 'S'));
    // Nobody calls stop here: the process must end by itself, with status 0, once the ISP reply is
    // out.
    EXPECT_EQ(sim.wait(std::chrono::seconds(10)), 0);
}

// With several modules, the simulator waits for every module's ISP stage:
// ending at the first would cut the others' runs short.
TEST(SimulatorOnPty, EndsAfterEveryModulesIspStage) {
    Simulator sim({"--modules", "2", "--isp-outcome", "same-version", "--exit-after-isp"});
    ASSERT_EQ(sim.slaves().size(), 2u) << sim.startError();
    Port first(sim.slaves()[0]), second(sim.slaves()[1]);
    ASSERT_TRUE(first.isOpen() && second.isOpen());
    EXPECT_EQ(first.exchange(ispRequest('H', bytes({0, 1})), 4), ispReply('H', 'S'));
    // No exit status within 500 ms means that the process is still running.
    EXPECT_EQ(sim.wait(std::chrono::milliseconds(500)), std::nullopt) << "ended with a module still to go";
    EXPECT_EQ(second.exchange(ispRequest('H', bytes({0, 1})), 4), ispReply('H', 'S'));
    EXPECT_EQ(sim.wait(std::chrono::seconds(10)), 0);
}

TEST(SimulatorOnPty, HangUpFaultClosesTheLine) {
    Simulator sim({"--erase-ms", "10", "--fault", "hangup:1"});
    Port port(sim.slave());
    ASSERT_TRUE(port.isOpen());
    port.exchange(presenceRequest(), 3);
    port.exchange(commandFrame(1, 0x01), 4);
    port.exchange(commandFrame(2, 0x12), 4);
    // No reply can come, so the limit is cut to one second instead of the usual five.
    EXPECT_EQ(port.exchange(lineFrame(3, clearLine(0, 0, 0, "a")), 4, 1000), "");
    // With its only module hung up, the simulator ends without being told to, and this counts as a
    // normal end.
    EXPECT_EQ(sim.wait(std::chrono::seconds(10)), 0);
}

// One process serving several modules: each line is its own module, its host
// works at the same time as the others', and a fault on one line leaves the
// others going.
TEST(SimulatorOnPty, ServesSeveralModulesEachOnItsOwnLine) {
    const std::string dir = ::testing::TempDir();
    const std::string link = dir + "vurn-gang", hex = dir + "vurn-gang.hex";
    // Module 2 hangs up at its first data line; module 3 links where its own
    // section says.
    Simulator sim({"--modules", "3", "--link", link, "--pace", "57600", "--erase-ms", "50", "--flash-out", hex,
                   "--module", "2", "--fault", "hangup:1", "--module", "3", "--link", dir + "vurn-third"});
    ASSERT_EQ(sim.slaves().size(), 3u) << sim.startError();
    const std::string links[] = {link + "-1", link + "-2", dir + "vurn-third"};

    // What one host sends and what its module's flash file must hold afterwards. Module 2 hangs up
    // before its line is written, so its file has only the end record.
    struct Session {
        std::uint16_t address;
        std::string data;
        std::string flashHex;  // what the module holds at the end
    };
    const Session sessions[] = {
        {0x0020, std::string(32, '\x42'),
         ":1000200042424242424242424242424242424242B0\n"
         ":1000300042424242424242424242424242424242A0\n"
         ":00000001FF\n"},
        {0x0020, std::string(32, '\x42'), ":00000001FF\n"},
        {0x0100, std::string(16, '\x11'), ":1001000011111111111111111111111111111111DF\n:00000001FF\n"},
    };
    // Lets the hosts of modules 1 and 3 wait until host 2 has seen its line fail. It is a shared
    // future because two threads wait for the same event.
    std::promise<void> secondHungUp;
    std::shared_future<void> afterHangUp = secondHungUp.get_future().share();
    std::string outcome[3];
    std::vector<std::thread> hosts;
    for (int k = 0; k < 3; ++k) {
        // The index is captured by value because the loop changes it while the threads run. Each
        // thread writes only its own outcome, and these are compared after the joins.
        hosts.emplace_back([&, k] {
            Port port(links[k]);
            if (!port.isOpen()) {
                outcome[k] = "cannot open " + links[k];
                return;
            }
            std::string& seen = outcome[k];
            // The hosts start from 0x1000, 0x2000 and 0x3000 and add up to 3, so no two frames
            // share a key and a reply meant for another line would be checked under the wrong one.
            const auto key = static_cast<std::uint16_t>(0x1000 * (k + 1));
            seen += port.exchange(versionRequest(), 11) + "|";
            seen += port.exchange(presenceRequest(), 3) + "|";
            const bool erased = port.exchange(commandFrame(key, 0x01), 4) == commandReply(key, 0x01, 0x02);
            const bool invited = port.exchange(commandFrame(key + 1, 0x12), 4) == commandReply(key + 1, 0x12, 0x12);
            seen += std::string(erased ? "erased" : "not erased") + "|" + (invited ? "invited" : "not invited") + "|";
            const std::string line = clearLine(0, 0x00, sessions[k].address, sessions[k].data);
            // Module 2 gives no reply here, so the shorter limit keeps the other two from waiting
            // long.
            const bool written = port.exchange(lineFrame(key + 2, line), 4, 1000) == lineReply(key + 2, 0x12);
            seen += written ? "written" : "not written";
            if (k == 1) {
                secondHungUp.set_value();
                return;
            }
            // The rest of this session happens after the other line died.
            afterHangUp.wait();
            // This reply shows that the module still works after its neighbour hung up.
            const bool ended = port.exchange(lineFrame(key + 3, clearLine(1, 0x01, 0, "")), 4) ==
                               lineReply(key + 3, 0x01);
            seen += ended ? "|ended" : "|not ended";
        });
    }
    for (auto& host : hosts) host.join();
    EXPECT_EQ(outcome[0], "vz124010125|ist|erased|invited|written|ended");
    EXPECT_EQ(outcome[1], "vz124010125|ist|erased|invited|not written");
    EXPECT_EQ(outcome[2], "vz124010125|ist|erased|invited|written|ended");

    sim.stop();
    EXPECT_EQ(sim.wait(std::chrono::seconds(10)), 0);
    for (int k = 0; k < 3; ++k) {
        // The flash files are numbered from the common path for all three, module 3 included, as
        // its section changes only the link.
        EXPECT_EQ(readFile(dir + "vurn-gang-" + std::to_string(k + 1) + ".hex"), sessions[k].flashHex) << k + 1;
        EXPECT_NE(::access(links[k].c_str(), F_OK), 0) << links[k] << " outlived the simulator";
    }
    // Host 2 saw only silence, so the simulator's own output has to confirm that the line was hung
    // up.
    EXPECT_NE(sim.output().find("module 2: hung up the line"), std::string::npos) << sim.output();
}
