/*
 * Checks burstPause, which decides whether received bytes are reported now or held a little for
 * the rest of a wanted burst. It is a plain table: the time already held is part of each row, so
 * neither a clock nor a port is involved.
 */
#include "burst_hold.h"

#include <gtest/gtest.h>

namespace vurn::serialio {
namespace {

using namespace std::chrono_literals;

// An empty pause means report at once. In the look, -1 as the third value marks a first look, with
// no earlier count to compare.
struct Row {
    const char* name;
    BurstLook look;
    std::optional<std::chrono::nanoseconds> pause;
};

// 57600 baud: a character (10 bits) takes 173.6 us.
constexpr std::chrono::nanoseconds kChar{173'611};

TEST(BurstHold, ReportsAtOnceOrPausesForWhatIsMissing) {
    const Row rows[] = {
        {"one byte wanted, one came", {1, 1, -1, kChar, 0ns}, std::nullopt},
        {"the whole reply came at once", {4, 4, -1, kChar, 0ns}, std::nullopt},
        {"more came than wanted", {4, 9, -1, kChar, 0ns}, std::nullopt},
        {"first byte of four: the time three need", {4, 1, -1, kChar, 0ns}, kChar * 3 + kChar / 4},
        {"more came, one still missing: it runs late", {4, 3, 1, kChar, 520us}, kChar / 4},
        {"more came, two still missing", {4, 2, 1, kChar, 520us}, kChar + kChar / 4},
        {"the line went quiet", {4, 2, 2, kChar, 520us}, std::nullopt},
        {"a purge left fewer", {4, 1, 3, kChar, 520us}, std::nullopt},
        {"the line's pace is unknown", {4, 1, -1, 0ns, 0ns}, std::nullopt},
        {"a slow line: never past the limit", {4, 1, -1, 8'333'333ns, 0ns}, kBurstHoldLimit},
        {"the rest of the limit", {4, 2, 1, 8'333'333ns, 9ms}, 1ms},
        {"the limit is reached", {4, 2, 1, kChar, kBurstHoldLimit}, std::nullopt},
        {"past the limit", {4, 2, 1, kChar, kBurstHoldLimit + 1ms}, std::nullopt},
    };
    // At first sight of one byte in four, the pause is 3 * 173611 + 43402 = 564235 ns. Later the
    // next byte counts as due already, so two missing give one character and a quarter.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto pause = burstPause(row.look);
        ASSERT_EQ(pause.has_value(), row.pause.has_value());
        if (pause) {
            EXPECT_EQ(pause->count(), row.pause->count());
        }
    }
}

}  // namespace
}  // namespace vurn::serialio
