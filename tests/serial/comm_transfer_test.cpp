#include "async64.h"
#include "gui_queue_thread.h"
#include "pty_pair.h"

#include <gtest/gtest.h>

#include <termios.h>

namespace vurn {
namespace {

using test::PtyPair;

class CommTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        comm.setDeviceName(pty.path());
        comm.setBaudRate(cbr57600);
        ASSERT_TRUE(comm.Open()) << comm.lastOpenError();
    }

    GuiQueueThread gui;
    PtyPair pty;
    TComm64 comm{gui};
};

TEST_F(CommTransfer, WriteReachesTheOtherEndUnchanged) {
    // Every byte value, CR and LF included, must pass untranslated.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    ASSERT_EQ(comm.Write(all.data(), static_cast<std::int32_t>(all.size())), 256);
    EXPECT_EQ(pty.receive(all.size()), all);
}

TEST_F(CommTransfer, ReadGetsWhatTheOtherEndSent) {
    const std::string frame("\xEE\xEE\x00\x12\x34\r\n\x03", 8);
    pty.send(frame);
    char buf[8] = {};
    ASSERT_EQ(comm.Read(buf, 8), 8);
    EXPECT_EQ(std::string(buf, 8), frame);
    EXPECT_EQ(comm.FailCount(), 0);
}

}  // namespace
}  // namespace vurn
