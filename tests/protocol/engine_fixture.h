#pragma once
// An engine on a fake port and virtual time, driven one dispatch at a time.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <set>

#include "UDataMod.h"
#include "byte_string.h"
#include "engine_test_access.h"
#include "fake_isp_stage.h"
#include "fake_module.h"
#include "fake_port.h"
#include "recording_wizard.h"

namespace vurn::test {

inline TFirmInfo packageInfo(const std::string& version, int year, int month, int day) {
    TFirmInfo info;
    info.Version = version;
    info.DeviceType = "0F";
    info.Year = static_cast<std::uint16_t>(year);
    info.Month = static_cast<std::uint16_t>(month);
    info.Day = static_cast<std::uint16_t>(day);
    return info;
}

class EngineTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kStart = 100000;

    // One data line by default: the engine will not erase for a package
    // that has none. The steps run one by one on a port nobody opened.
    void SetUp() override {
        port.closedLikeARealPort = false;
        makeLines(1);
        makeEngine();
    }

    void makeEngine() {
        mod.reset();
        mod = std::make_unique<TDataMod>(port, wizard, clock, package, lines, isp);
        mod->setKeySource([this] {
            if (keys.empty()) return nextKey++;
            const std::uint16_t k = keys.front();
            keys.pop_front();
            return k;
        });
    }

    // Lets the fake module answer every write at once.
    void attachModule() {
        port.onWrite = [this](const std::string& request) {
            const std::string reply = module.replyTo(request);
            if (!reply.empty()) port.deliver(reply);
        };
    }

    // `count` data lines with distinct keys; the last one is the one the
    // module acknowledges with 0x01.
    void makeLines(int count) {
        lines.clear();
        for (int i = 0; i < count; ++i)
            lines.push_back({static_cast<std::uint16_t>(0x1000 + i), bytes({0x3A, i & 0xFF, 0x10, 0x20, 0x30})});
        module.lastLineKey = count > 0 ? lines.back().Key : -1;
    }

    std::size_t writeCount() const { return port.writes.size(); }

    ManualClock clock{kStart};
    FakePort port;
    RecordingWizard wizard{&clock};
    FakeIsp isp;
    FakeModule module;
    TLineList lines;
    TFirmInfo package = packageInfo("1.23", 9, 3, 7);
    std::deque<std::uint16_t> keys;
    std::uint16_t nextKey = 0x0001;
    std::unique_ptr<TDataMod> mod;
};

}  // namespace vurn::test
