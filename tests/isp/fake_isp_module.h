/*
 * Answers the tool's requests from memory: bytes written to the FakePort are collected, cut into
 * frames, dispatched by command and answered with four-byte replies. All of this runs inside the
 * tool's own Write call, so a reply is already queued when Write returns. Tests set the fault
 * knobs before a run and read the counters and stored blocks after it. The port keeps a callback
 * holding this object's address, so the module must stay in place while the port is written to.
 */
#pragma once
// The module's side of the ISP protocol, on a FakePort, with knobs for the
// faults the tool must survive or report.
#include <map>
#include <string>

#include "fake_port.h"
#include "isp_frames.h"

namespace vurn::test {

class FakeIspModule {
public:
    std::uint16_t heldVersion = 0;        // answers "S" to a hello for this version
    bool silent = false;                  // answers nothing at all
    bool silentAfterHello = false;
    int helloRepliesToLose = 0;
    std::map<int, int> blockRepliesToLose;  // block index -> replies lost
    // The refused block is stored all the same and refused again at each resend; -1 matches no
    // index, as those run from 0 to 65535.
    int failingBlock = -1;                // answers "E" to this block
    bool failFinish = false;
    std::string noiseBeforeReplies;
    bool corruptFirstHelloReply = false;
    // Replaces every reply to a hello, when set.
    std::optional<std::pair<std::uint8_t, std::uint8_t>> helloReplyOverride;

    std::map<int, std::string> blocks;    // what was programmed, by index
    int helloRequests = 0;
    std::map<int, int> blockRequests;
    int finishRequests = 0;

    explicit FakeIspModule(FakePort& port) : port_(port) {
        port.onWrite = [this](const std::string& bytes) { receive(bytes); };
    }

    std::string image() const {
        std::string all;
        for (const auto& [index, data] : blocks) all += data;
        return all;
    }

private:
    void receive(const std::string& bytes) {
        pending_ += bytes;
        // 0x00 'I' command length payload check
        while (pending_.size() >= 5) {
            // Without the cast a block of 2 index and 128 data bytes, length 130, would read as
            // -126 where char is signed.
            const std::size_t length = static_cast<std::uint8_t>(pending_[3]);
            if (pending_.size() < length + 5) return;
            const std::string frame = pending_.substr(0, length + 5);
            // Removed before handling, as a reply can make the receiver write again and re-enter
            // here.
            pending_.erase(0, length + 5);
            handle(static_cast<std::uint8_t>(frame[2]), frame.substr(4, length));
        }
    }

    void handle(std::uint8_t command, const std::string& payload) {
        if (silent) return;
        const auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(payload[i]); };
        switch (command) {
            case isp::kHello: {
                ++helloRequests;
                if (helloRepliesToLose > 0 && helloRepliesToLose--) return;
                if (helloReplyOverride) return reply(helloReplyOverride->first, helloReplyOverride->second);
                if (corruptFirstHelloReply) {
                    corruptFirstHelloReply = false;
                    return port_.deliver(std::string("i") + char(isp::kHello) + char(isp::kReady) + '\0');
                }
                const int version = u8(0) << 8 | u8(1);
                return reply(command, version == heldVersion ? isp::kSameVersion : isp::kReady);
            }
            case isp::kBlock: {
                if (silentAfterHello) return;
                const int index = u8(0) << 8 | u8(1);
                ++blockRequests[index];
                // Stored before the reply may be lost, like a module that wrote but was not heard;
                // a resend replaces the same index, so the image does not grow.
                blocks[index] = payload.substr(2);
                if (blockRepliesToLose[index] > 0 && blockRepliesToLose[index]--) return;
                return reply(command, index == failingBlock ? isp::kError : isp::kWritten);
            }
            case isp::kFinish: {
                ++finishRequests;
                const std::string all = image();
                unsigned sum = 0;
                for (const char c : all) sum += static_cast<std::uint8_t>(c);
                // Block count, then the low 16 bits of the byte sum, high bytes first: 2 blocks
                // summing to 0x12345 need 00 02 23 45.
                const bool matches = (u8(0) << 8 | u8(1)) == static_cast<int>(blocks.size()) &&
                                     (u8(2) << 8 | u8(3)) == static_cast<int>(sum & 0xFFFF);
                return reply(command, matches && !failFinish ? isp::kWritten : isp::kError);
            }
        }
    }

    void reply(std::uint8_t command, std::uint8_t status) {
        // Makes command, status and check add up to 0 modulo 256: 0x48 + 0x52 = 0x9A gives 0x66.
        const auto check = static_cast<char>(static_cast<std::uint8_t>(-(command + status)));
        port_.deliver(noiseBeforeReplies + "i" + char(command) + char(status) + check);
    }

    FakePort& port_;
    std::string pending_;
};

}  // namespace vurn::test
