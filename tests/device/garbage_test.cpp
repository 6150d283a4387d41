#include "host_frames.h"

#include <gtest/gtest.h>

#include <random>

using namespace vurn;
using namespace vurn::test;

// Random bytes, salted with the starts of real messages so the readers go
// deep into half-frames, must not upset the module: after a pause it answers
// the host's next request as if nothing had happened.
TEST(Garbage, ModuleRecoversFromRandomBytes) {
    const std::string starts[] = {bytes({0xEE, 0xEE, 0x00}), bytes({0x00, 'I', 'B'}), bytes({0x00, 'I', 'H'}),
                                  bytes({0x00}), presenceRequest()};
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        ModuleSettings s;
        s.eraseMs = 5;
        Host host(s);
        for (int chunk = 0; chunk < 400; ++chunk) {
            std::string piece = starts[rng() % std::size(starts)];
            const std::size_t n = rng() % 40;
            for (std::size_t i = 0; i < n; ++i) piece.push_back(static_cast<char>(rng()));
            host.module.receive(piece, host.now);
            host.now += rng() % 700;
            host.module.takeOutput(host.now);
        }
        host.wait(600);
        // The presence requests among the garbage left the bootloader
        // listening, and it answers boot frames only.
        ASSERT_EQ(host.module.mode(), ModuleMode::Bootloader) << "seed " << seed;
        EXPECT_EQ(host.exchange(commandFrame(0x1234, 0x00)).substr(0, 3), bytes({0xEE, 0xEE, 0x00})) << "seed " << seed;
    }
}
