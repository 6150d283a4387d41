/*
 * Finds out what is on a port by sending version requests, and builds the station's wait between
 * modules on that. The wait reaches the line through the StationWatch callbacks alone and looks at
 * the stop flag before each ask.
 */
#include "next_module.h"

#include <chrono>
#include <random>
#include <thread>

#include "app_messages.h"
#include "boot_frames.h"
#include "boot_version_reply.h"
#include "listening_port.h"

namespace vurn {

ModuleAnswer askModule(const std::string& port, std::uint32_t listenMs) {
    ListeningPort line(port);
    if (!line.open()) return ModuleAnswer::PortMissing;
    // Looks at the received bytes every 20 ms until the test accepts them or listenMs has passed.
    const auto listen = [&](const std::function<bool(const std::string&)>& answered) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(listenMs);
        while (std::chrono::steady_clock::now() < end) {
            if (answered(line.received())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    ModuleAnswer answer = ModuleAnswer::None;
    line.write(kVersionRequest);
    if (listen([](const std::string& bytes) { return !versionReplyDigits(bytes).empty(); })) {
        answer = ModuleAnswer::Application;
    } else {
        std::random_device random;
        std::uint16_t replyKey = 0;
        const auto key = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 65534)(random));
        const std::string frame = commandFrame(kBootVersionTemplate, key, replyKey);
        line.write(frame);
        // A boot reply counts only under replyKey, so the frame has to be built before the
        // listening starts.
        if (listen([&](const std::string& bytes) { return anyBootVersionReplyReady(bytes, {replyKey}); }))
            answer = ModuleAnswer::Bootloader;
    }
    return answer;
}

bool waitForNextModule(const std::string& port, bool afterModule, const std::atomic<bool>& stop,
                       const StationWatch& watch) {
    const auto answers = [](ModuleAnswer a) { return a == ModuleAnswer::Application || a == ModuleAnswer::Bootloader; };
    if (afterModule) {
        // The module just programmed still answers until it is taken off the
        // line; programming it again would be no new module.
        watch.tell("remove the module");
        // Any answer starts the count again: with silentToGone 3, one lost reply is not taken for
        // a removal. A missing port counts as silence too.
        for (int silent = 0; silent < watch.silentToGone;) {
            if (stop) return false;
            silent = answers(watch.ask(port)) ? 0 : silent + 1;
            watch.pause();
        }
    }
    watch.tell("waiting for the next module");
    for (;;) {
        if (stop) return false;
        const ModuleAnswer answer = watch.ask(port);
        // The stop may arrive during the ask; the answer is then dropped and no run follows.
        if (answers(answer)) return !stop;
        watch.pause();
    }
}

}  // namespace vurn
