#pragma once
// The tests' one door into the engine's run state, which nothing else
// outside the engine may read: tests set a step up (state(engine).lineIndex =
// 5) and check what a handler left behind without a public field for each.
#include "UDataMod.h"

namespace vurn {

struct EngineTestAccess {
    static auto& state(TDataMod& engine) { return engine.state_; }
    static const auto& state(const TDataMod& engine) { return engine.state_; }
};

namespace test {

inline auto& state(TDataMod& engine) { return EngineTestAccess::state(engine); }
inline const auto& state(const TDataMod& engine) { return EngineTestAccess::state(engine); }

}  // namespace test
}  // namespace vurn
