// TComm64 on a real COM port with the simulated module at its other end. The
// port comes from VURN_TEST_COM (COM5, say); VURN_TEST_COM_HIGH names a port
// numbered 10 or above on the same line. Without them the tests skip.
#include "async64.h"
#include "gui_queue_thread.h"
#include "wine_detect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vurn {
namespace {

using namespace std::chrono_literals;

std::string envOr(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Collects what OnRxCharSignal reads, the way the engine's receive path does.
class Receiver {
public:
    void attach(TComm64& comm) {
        comm.setOnRxCharSignal([this](CommPort& port, std::int32_t count) {
            std::string buf(static_cast<std::size_t>(std::max(count, 0)), '\0');
            const std::int32_t n = count > 0 ? port.Read(buf.data(), count) : 0;
            std::lock_guard lock(mutex_);
            if (n > 0) text_.append(buf, 0, static_cast<std::size_t>(n));
            changed_.notify_all();
        });
    }
    std::string waitFor(std::size_t size, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return text_.size() >= size; });
        return text_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
};

const std::string kVersionRequest("\0VRZ", 4);
const std::string kVersionReply = "vz124010125";

class CommWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = envOr("VURN_TEST_COM");
        if (port_.empty()) GTEST_SKIP() << "VURN_TEST_COM names no COM port with the simulator behind it";
    }
    std::string port_;
    GuiQueueThread gui_;
};

TEST_F(CommWin32, VersionRequestIsAnsweredThroughTheEventPath) {
    TComm64 comm(gui_);
    Receiver receiver;
    receiver.attach(comm);
    comm.setDeviceName(port_);
    comm.setBaudRate(cbr57600);
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    ASSERT_EQ(comm.Write(kVersionRequest.data(), 4), 4);
    EXPECT_EQ(receiver.waitFor(kVersionReply.size(), 20s), kVersionReply);
    comm.Close();
    EXPECT_FALSE(comm.IsOpen());
}

// Every Open closes first: the old event thread must end (under wine too,
// where only a new comm mask ends its pending wait) and the port still works.
TEST_F(CommWin32, ReopeningStopsTheOldEventThreadAndKeepsWorking) {
    TComm64 comm(gui_);
    Receiver receiver;
    receiver.attach(comm);
    comm.setDeviceName(port_);
    comm.setBaudRate(cbr57600);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    ASSERT_EQ(comm.Write(kVersionRequest.data(), 4), 4);
    EXPECT_EQ(receiver.waitFor(kVersionReply.size(), 20s), kVersionReply);
}

TEST_F(CommWin32, TransferLimits) {
    TComm64 comm(gui_);
    comm.setDeviceName(port_);
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    char byte = 0;
    EXPECT_EQ(comm.Read(&byte, 0), -1);
    EXPECT_EQ(comm.Write(&byte, 0), -2);
    EXPECT_EQ(comm.FailCount(), 0);
    // Nothing is sent, so nothing comes: the read must end by its own wait
    // and give back no byte.
    CommTimeout.store(300);
    EXPECT_EQ(comm.Read(&byte, 1), -1);
    EXPECT_EQ(comm.FailCount(), 1);
    CommTimeout.store(kDefaultCommTimeout);
}

TEST_F(CommWin32, BytesLeftUnreadAreGoneAfterClose) {
    {
        TComm64 comm(gui_);
        comm.setDeviceName(port_);
        comm.setBaudRate(cbr57600);
        ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
        ASSERT_EQ(comm.Write(kVersionRequest.data(), 4), 4);
        std::this_thread::sleep_for(500ms);  // the reply arrives and nobody reads it
        comm.Close();
    }
    TComm64 comm(gui_);
    comm.setDeviceName(port_);
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    CommTimeout.store(500);
    char buf[32];
    EXPECT_EQ(comm.Read(buf, sizeof buf), -1);
    CommTimeout.store(kDefaultCommTimeout);
}

TEST_F(CommWin32, PortIsOpenedWithoutSharing) {
    if (testing::runningUnderWine()) GTEST_SKIP() << "wine does not make share mode 0 exclusive";
    TComm64 first(gui_);
    first.setDeviceName(port_);
    ASSERT_TRUE(first.Open()) << first.lastOpenError();
    TComm64 second(gui_);
    second.setDeviceName(port_);
    EXPECT_FALSE(second.Open());
    EXPECT_EQ(second.lastOpenFailure(), serialio::OpenFailure::InUse);
}

TEST_F(CommWin32, PortNumberedTenOrAboveOpensThroughTheDeviceNamespace) {
    const std::string high = envOr("VURN_TEST_COM_HIGH");
    if (high.empty()) GTEST_SKIP() << "VURN_TEST_COM_HIGH names no port";
    TComm64 comm(gui_);
    Receiver receiver;
    receiver.attach(comm);
    comm.setDeviceName(high);
    comm.setBaudRate(cbr57600);
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    ASSERT_EQ(comm.Write(kVersionRequest.data(), 4), 4);
    EXPECT_EQ(receiver.waitFor(kVersionReply.size(), 20s), kVersionReply);
}

TEST(CommWin32Open, MissingPortAndNonSerialDeviceAreRefusedWithTheirReason) {
    GuiQueueThread gui;
    struct Case {
        const char* name;
        serialio::OpenFailure failure;
        const char* text;
    };
    const Case cases[] = {
        {"COM97", serialio::OpenFailure::Absent, "Port COM97 does not exist"},
        {"NUL", serialio::OpenFailure::NotSerial, "NUL is not a serial port"},
    };
    for (const Case& c : cases) {
        TComm64 comm(gui);
        comm.setDeviceName(c.name);
        EXPECT_FALSE(comm.Open()) << c.name;
        EXPECT_FALSE(comm.IsOpen()) << c.name;
        EXPECT_EQ(comm.lastOpenFailure(), c.failure) << c.name;
        EXPECT_EQ(comm.lastOpenError(), c.text) << c.name;
    }
}

}  // namespace
}  // namespace vurn
