// The engine's receive path and reply matching: arbitrary bytes arrive in
// arbitrary pieces while a step waits for its reply, and the step handler
// examines them between the pieces.
//
// Input: the step to wait in, a key seed, then pieces of
// [length][pause in 10 ms][bytes].
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "UDataMod.h"
#include "byte_string.h"
#include "engine_test_access.h"
#include "fake_isp_stage.h"
#include "fake_module.h"
#include "fake_port.h"
#include "recording_wizard.h"
#include "fuzz_pieces.h"

namespace {

using vurn::test::bytes;

const std::uint8_t kWaitingSteps[] = {9, 10, 13, 21, 25, 27, 30, 31};
// Every code the engine itself may enter (the dispatch table and step 2).
const std::set<std::uint8_t> kReachable = {2, 9, 10, 11, 12, 13, 14, 21, 22, 25, 26, 27, 28, 30, 31, 32, 33, 35, 36};

vurn::TLineList smallLines() {
    vurn::TLineList lines;
    for (int i = 0; i < 3; ++i)
        lines.push_back({static_cast<std::uint16_t>(0x1000 + i), bytes({0x3A, i, 0x10, 0x20, 0x30})});
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    vurn::ManualClock clock(0xFFFF0000u);  // wraps during the longer inputs
    vurn::test::FakePort port;
    port.closedLikeARealPort = false;  // the steps run on a port nobody opened
    vurn::test::RecordingWizard wizard(&clock);
    vurn::test::FakeIsp isp;
    const vurn::TLineList lines = smallLines();
    vurn::TFirmInfo package;
    package.Version = "1.25";
    package.DeviceType = "0F";
    vurn::TDataMod mod(port, wizard, clock, package, lines, isp);
    std::uint16_t key = static_cast<std::uint16_t>(data[1] * 257u);
    mod.setKeySource([&key] { return key = static_cast<std::uint16_t>((key * 75u + 74u) % 65535u); });
    port.Open();
    vurn::test::state(mod).running = true;
    mod.setStep(kWaitingSteps[data[0] % std::size(kWaitingSteps)]);
    mod.dispatch();

    for (const vurn::fuzz::Piece& piece : vurn::fuzz::splitPieces(data + 2, size - 2, 10)) {
        port.deliver(piece.bytes);
        const std::int32_t count = mod.receivedCount();
        if (count < 0 || count > vurn::kRxBufferSize) std::abort();
        const std::string received = mod.receivedBytes();
        for (std::int32_t asked : {count, count - 1, -1, count + 5}) {
            if (vurn::TDataMod::replyMatches(vurn::test::state(mod).expectedReply, received, asked) &&
                (asked < static_cast<std::int32_t>(vurn::test::state(mod).expectedReply.size()) ||
                 received.size() < vurn::test::state(mod).expectedReply.size()))
                std::abort();  // a match claimed on fewer bytes than the reply has
        }
        clock.advance(piece.pauseMs);
        const std::uint8_t step = mod.dispatch();
        if (!kReachable.count(step)) {
            std::fprintf(stderr, "dispatch entered step %d\n", step);
            std::abort();
        }
        if (step == 14 && vurn::test::state(mod).confirmText.empty()) std::abort();
    }
    return 0;
}
