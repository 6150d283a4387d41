#pragma once
// Frames as a host writes them, put together here byte by byte from the wire
// layouts rather than by any host code, so the module and a host cannot agree
// on the same wrong frame.
#include "byte_string.h"
#include "vurn480_module.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vurn::test {

// 0xEE 0xEE 0x00, key high and low, the command scrambled under the key.
std::string commandFrame(std::uint16_t key, std::uint8_t command);
// The reply the host waits for: 0xEE 0xEE 0x00 and the reply command
// scrambled under the key the command byte leaves behind.
std::string commandReply(std::uint16_t key, std::uint8_t command, std::uint8_t replyCommand);

// One data line in clear: ':' sequence count address(2) type data check.
std::string clearLine(std::uint8_t sequence, std::uint8_t type, std::uint16_t address, const std::string& data);
// The line scrambled under `key` behind the boot-frame head.
std::string lineFrame(std::uint16_t key, const std::string& clear);
// 0xEE 0xEE 0x00 and the reply scrambled under the line key itself.
std::string lineReply(std::uint16_t key, std::uint8_t replyCommand);

const std::string& versionRequest();
const std::string& presenceRequest();
std::string ispRequest(char command, const std::string& payload);
std::string ispReply(char command, char status);

// Feeds a module on virtual time and collects what it sends.
struct Host {
    explicit Host(ModuleSettings settings = {});
    // Sends, lets `waitMs` pass, returns what came back meanwhile.
    std::string exchange(const std::string& request, std::uint32_t waitMs = 50);
    std::string wait(std::uint32_t ms);
    // Brings the module into its bootloader, erased and invited.
    void prepareForLines();

    Vurn480Module module;
    std::uint32_t now = 1000;
    std::vector<std::string> report;
};

// The report lines whose "event" is `name`.
std::vector<std::string> eventsNamed(const std::vector<std::string>& report, const std::string& name);

}  // namespace vurn::test
