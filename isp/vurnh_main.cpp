// vurnh: the ISP tool. Run as `vurnh PORT FULLAUTO`; programs the module's
// second stage and reports by its exit code (docs/isp-protocol.md).
#include <iostream>
#include <string>
#include <vector>

#include "async64.h"
#include "gui_queue_thread.h"
#include "isp_session.h"
#include "tool_arguments.h"
#include "tool_version.h"

int main(int argc, char** argv) {
    using namespace vurn;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Never a valid tool call (that is always PORT FULLAUTO), so the
    // contract's arguments parse as they always did.
    if (printVersionIfAsked(arguments, "vurnh", std::cout)) return 0;
    const auto device = toolDeviceName(arguments);
    if (!device) {
        std::cerr << "usage: vurnh PORT FULLAUTO\n";
        return static_cast<int>(IspExitCode::AnotherError);
    }

    GuiQueueThread events;
    TComm64 port(events);
    port.setDeviceName(*device);
    IspSession session(port, systemClock(), builtinSecondStageImage());
    const IspExitCode code = session.run();
    std::cerr << "vurnh: " << describeIspExit(code);
    if (code == IspExitCode::PortOpenError) {
        if (device->empty())
            std::cerr << ": no port was named";
        else
            std::cerr << " " << *device << ": " << port.lastOpenError();
    }
    std::cerr << "\n";
    return static_cast<int>(code);
}
