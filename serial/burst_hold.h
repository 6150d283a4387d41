#pragma once
// When an event waiter reports received bytes it has seen arrive, and when it
// holds them back for the rest of a reply. A reply's bytes come a character
// time apart; reported one by one, each would cost the reader a hand-over to
// its GUI thread. The rule is kept apart from the waits so it can be tabled.
#include <chrono>
#include <cstdint>
#include <optional>

namespace vurn::serialio {

// The longest the bytes of one event are held back: well below any reply timer.
inline constexpr std::chrono::milliseconds kBurstHoldLimit{10};

struct BurstLook {
    std::int32_t wanted = 1;                 // bytes the reader waits for
    std::int32_t seen = 0;                   // bytes waiting now
    std::int32_t seenBefore = -1;            // at the look before (-1: this is the first)
    std::chrono::nanoseconds character{0};   // one character's time on the wire; 0 when unknown
    std::chrono::nanoseconds held{0};        // since the first look
};

// The pause before the next look, or nothing when the bytes are to be
// reported now: all that is wanted is in, the line went quiet since the last
// look, the line's pace is unknown, or the hold has lasted its limit.
inline std::optional<std::chrono::nanoseconds> burstPause(const BurstLook& look) {
    if (look.seen >= look.wanted || look.character.count() <= 0) return std::nullopt;
    if (look.seenBefore >= 0 && look.seen <= look.seenBefore) return std::nullopt;
    const std::chrono::nanoseconds left = kBurstHoldLimit - look.held;
    if (left.count() <= 0) return std::nullopt;
    // Aimed a quarter character past the moment the last missing byte is
    // due, so that on time it finds the reply whole. A look that found more,
    // but not all, came early: the bytes run late, and the next look is due a
    // quarter character after the next-to-last one, not a whole character on.
    const std::int32_t missing = look.wanted - look.seen;
    const auto due = look.character * (look.seenBefore < 0 ? missing : missing - 1);
    return std::min(left, due + look.character / 4);
}

}  // namespace vurn::serialio
