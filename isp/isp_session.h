#pragma once
// One run of the ISP tool against the module: checks the image it carries,
// opens the port, says hello, sends the image block by block and finishes.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "clock.h"
#include "comm_port.h"
#include "isp_exit_code.h"
#include "isp_frames.h"
#include "second_stage_image.h"

namespace vurn {

struct IspTimings {
    std::uint32_t helloRepeatMs = 500;
    std::uint32_t helloLimitMs = 5000;
    std::uint32_t replyWaitMs = 1000;
    int maxTries = 3;
    std::uint32_t pollMs = 2;
};

class IspSession {
public:
    IspSession(CommPort& port, Clock& clock, SecondStageImage image, IspTimings timings = {});

    // Opens the port (already named by the caller), programs, closes it.
    IspExitCode run();

private:
    IspExitCode program();
    // Sends `request` every `repeatMs` until a reply comes or `limitMs` has
    // passed since the first send.
    std::optional<IspReply> exchange(const std::string& request, std::uint32_t repeatMs,
                                     std::uint32_t limitMs);
    std::optional<IspReply> takeReply();
    void onReceived(CommPort& port, std::int32_t count);

    CommPort& port_;
    Clock& clock_;
    SecondStageImage image_;
    IspTimings timings_;
    std::mutex mutex_;
    std::string received_;
};

// The outcome in words, for the tool's own message.
const char* describeIspExit(IspExitCode code);

}  // namespace vurn
