/*
 * Builds host frames and the expected replies, and drives a module through Host on a clock that
 * moves only in wait. The scrambler's key ties a reply to its request, so a test passes the same
 * key to the frame and to its reply.
 */
#include "host_frames.h"

#include "scrambler.h"

namespace vurn::test {

std::string commandFrame(std::uint16_t key, std::uint8_t command) {
    std::string scrambled;
    scramble(std::string(1, static_cast<char>(command)), 1, scrambled, key);
    return bytes({0xEE, 0xEE, 0x00, key >> 8, key & 0xFF}) + scrambled;
}

std::string commandReply(std::uint16_t key, std::uint8_t command, std::uint8_t replyCommand) {
    std::string scrambled;
    // Only the key left behind is wanted here; the scrambled command itself is dropped.
    const std::uint16_t after = scramble(std::string(1, static_cast<char>(command)), 1, scrambled, key);
    std::string reply;
    scramble(std::string(1, static_cast<char>(replyCommand)), 1, reply, after);
    return bytes({0xEE, 0xEE, 0x00}) + reply;
}

std::string clearLine(std::uint8_t sequence, std::uint8_t type, std::uint16_t address, const std::string& data) {
    std::string record = bytes({static_cast<int>(data.size()), address >> 8, address & 0xFF, type}) + data;
    unsigned sum = 0;
    for (unsigned char b : record) sum += b;
    // The check brings the sum from count to data to 0 modulo 256, leaving out ':' and the
    // sequence. For one byte 'a' at address 0 the sum is 0x62 and the check 0x9E.
    record.push_back(static_cast<char>(-sum & 0xFF));
    return bytes({0x3A, sequence}) + record;
}

std::string lineFrame(std::uint16_t key, const std::string& clear) {
    std::string scrambled;
    scramble(clear, 1, scrambled, key);
    return bytes({0xEE, 0xEE, 0x00, key >> 8, key & 0xFF}) + scrambled;
}

std::string lineReply(std::uint16_t key, std::uint8_t replyCommand) {
    std::string reply;
    scramble(std::string(1, static_cast<char>(replyCommand)), 1, reply, key);
    return bytes({0xEE, 0xEE, 0x00}) + reply;
}

const std::string& versionRequest() {
    // The explicit length is needed because the text starts with a zero byte, which would
    // otherwise end it at once.
    static const std::string r("\x00VRZ", 4);
    return r;
}

const std::string& presenceRequest() {
    static const std::string r("\x00IST", 4);
    return r;
}

std::string ispRequest(char command, const std::string& payload) {
    std::string frame = bytes({0x00, 'I', command, static_cast<int>(payload.size())}) + payload;
    // The leading 0x00 and 'I' stay out of the sum. 'H' with payload 0, 1 gives 0x4B, so the check
    // is 0xB5.
    unsigned sum = static_cast<unsigned char>(command) + payload.size();
    for (unsigned char b : payload) sum += b;
    frame.push_back(static_cast<char>(-sum & 0xFF));
    return frame;
}

std::string ispReply(char command, char status) {
    return bytes({'i', command, status, -(command + status) & 0xFF});
}

Host::Host(ModuleSettings settings) : module(std::move(settings)) {
    // The sink keeps a pointer to this Host, which therefore must stay where it was built.
    module.setReportSink([this](const std::string& line) { report.push_back(line); });
}

std::string Host::exchange(const std::string& request, std::uint32_t waitMs) {
    module.receive(request, now);
    return wait(waitMs);
}

std::string Host::wait(std::uint32_t ms) {
    std::string got;
    // Steps of 1 ms, so that pacing and late replies are seen as a host would.
    for (std::uint32_t i = 0; i < ms; ++i) {
        ++now;
        got += module.takeOutput(now);
    }
    return got;
}

void Host::prepareForLines() {
    exchange(presenceRequest());
    // The reply comes only after the erase, so the wait follows the configured time.
    exchange(commandFrame(0x1111, 0x01), module.settings().eraseMs + 50);
    exchange(commandFrame(0x2222, 0x12));
}

std::vector<std::string> eventsNamed(const std::vector<std::string>& report, const std::string& name) {
    std::vector<std::string> out;
    // The closing quote keeps a name from matching a longer one that starts with it.
    const std::string tag = "\"event\":\"" + name + "\"";
    for (const auto& line : report) {
        if (line.find(tag) != std::string::npos) out.push_back(line);
    }
    return out;
}

}  // namespace vurn::test
