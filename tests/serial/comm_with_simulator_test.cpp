// TComm64 against the simulated module on its own pseudo-terminal: the port
// settings, the write path and the event path together, the way a run uses them.
#include "async64.h"
#include "gui_queue_thread.h"
#include "simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace vurn {
namespace {

using namespace std::chrono_literals;

using test::Simulator;

TEST(CommWithSimulator, VersionRequestIsAnsweredThroughTheEventPath) {
    Simulator sim({});
    ASSERT_FALSE(sim.slave().empty()) << "the simulator did not start";
    GuiQueueThread gui;
    TComm64 comm(gui);
    std::mutex mutex;
    std::condition_variable changed;
    std::string reply;
    comm.setOnRxCharSignal([&](CommPort& port, std::int32_t count) {
        std::string buf(static_cast<std::size_t>(std::max(count, 0)), '\0');
        const std::int32_t n = count > 0 ? port.Read(buf.data(), count) : 0;
        std::lock_guard lock(mutex);
        if (n > 0) reply.append(buf, 0, static_cast<std::size_t>(n));
        changed.notify_all();
    });
    comm.setDeviceName(sim.slave());
    comm.setBaudRate(cbr57600);
    ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    const std::string request("\0VRZ", 4);
    ASSERT_EQ(comm.Write(request.data(), 4), 4);
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 20s, [&] { return reply.size() >= 11; });
    EXPECT_EQ(reply, "vz124010125");
}

}  // namespace
}  // namespace vurn
