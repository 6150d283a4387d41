#pragma once
// The second programming stage: writes the ISP tool carried inside the program
// to a private directory, runs it on the run's own port and shows its result
// on the wizard's ISP panel.
#include <cstdint>
#include <string>
#include <vector>

#include "clock.h"
#include "comm_port.h"
#include "isp_outcome.h"
#include "isp_stage.h"
#include "resources.h"
#include "wizard_bridge.h"

namespace vurn {

struct IspToolStageOptions {
    // Where the private directory for the copy is made; empty for the
    // system's temporary directory.
    std::string tempParent;
    // Lets the module settle in its application before the tool talks to it.
    std::uint32_t pauseMs = 2000;
    // The tool gets these three waits one after the other to end.
    std::uint32_t startWaitMs = 20000;
    std::uint32_t exitWaitMs = 20000;
    std::uint32_t finalWaitMs = 20000;
};

class IspToolStage : public IspStage {
public:
    static constexpr const char* kToolFileName = "RC_VURNH.exe";
    static constexpr const char* kAutoKeyword = "FULLAUTO";

    IspToolStage(CommPort& comm, WizardBridge& wizard, Clock& clock, ResourceData toolImage,
                 IspToolStageOptions options = {});

    void runIspStage() override;
    // Writes, runs, waits, reports and deletes; `arguments` go to the tool as
    // they are, one argv entry each.
    void runIspTool(const std::vector<std::string>& arguments);

    IspStageResult lastResult() const { return result_; }

private:
    void reportCopyFailure(const std::string& why);
    void reportExitCode(int code);
    // Shows the result of a tool that ran: its panel, then the last step.
    void reportResult();
    std::string failureCaption() const;

    CommPort& comm_;
    WizardBridge& wizard_;
    Clock& clock_;
    ResourceData toolImage_;
    IspToolStageOptions options_;
    IspStageResult result_;
};

}  // namespace vurn
