#pragma once
// The ISP stage the engine runs at step 35, counting its runs; it can fail as
// a stage whose tool vanished does.
#include <atomic>
#include <functional>
#include <stdexcept>

#include "isp_stage.h"

namespace vurn::test {

class FakeIsp : public IspStage {
public:
    void runIspStage() override {
        ++runs;
        if (whileRunning) whileRunning();
        if (fails) throw std::runtime_error("ISP tool vanished");
    }
    std::atomic<int> runs{0};
    bool fails = false;
    std::function<void()> whileRunning;  // called inside the stage
};

}  // namespace vurn::test
