#pragma once
// The step codes both the engine and every window speak, by name, and the
// ranges of them that decide what the user may do.
#include <cstdint>

namespace vurn::step {

inline constexpr std::uint8_t kInterrupted = 1;     // the user aborted: last lit panel yellow
inline constexpr std::uint8_t kFailed = 2;          // the run failed: last lit panel red
inline constexpr std::uint8_t kBlank = 3;           // nothing lit; every Start again passes here
inline constexpr std::uint8_t kConnectWire = 4;     // first wizard step
inline constexpr std::uint8_t kSelectPort = 6;
inline constexpr std::uint8_t kStarting = 7;        // Next pressed, the run is being started
inline constexpr std::uint8_t kFirstProgramming = 8;
inline constexpr std::uint8_t kAppVersion = 9;      // asking the application for its version
inline constexpr std::uint8_t kPresence = 10;
inline constexpr std::uint8_t kPresenceAnswered = 11;
inline constexpr std::uint8_t kBeforeBootVersion = 12;
inline constexpr std::uint8_t kBootVersion = 13;
inline constexpr std::uint8_t kConfirm = 14;        // the user confirms the update
inline constexpr std::uint8_t kMemoryErase = 21;
inline constexpr std::uint8_t kMemoryErased = 22;
inline constexpr std::uint8_t kInvitation = 25;
inline constexpr std::uint8_t kProgrammingStart = 26;
inline constexpr std::uint8_t kProgramLine = 27;
inline constexpr std::uint8_t kLineAcknowledged = 28;
inline constexpr std::uint8_t kResetToApplication = 30;
inline constexpr std::uint8_t kLastProgramming = 30;
inline constexpr std::uint8_t kRemoveEvents = 31;
inline constexpr std::uint8_t kEventsRemoved = 32;
inline constexpr std::uint8_t kFlashCompleted = 33;
inline constexpr std::uint8_t kIspReady = 34;
inline constexpr std::uint8_t kIspStage = 35;       // the engine runs the ISP stage
inline constexpr std::uint8_t kIspShown = 36;
inline constexpr std::uint8_t kDisconnectWire = 39; // last wizard step
inline constexpr std::uint8_t kLastCode = 39;

// From the start of a run to the reset into the application the module is
// being changed: closing is refused and Abort asks first.
constexpr bool isProgrammingStep(std::uint8_t code) {
    return code >= kFirstProgramming && code <= kLastProgramming;
}

// The user's own steps before a run: Abort there just starts over.
constexpr bool isSetupStep(std::uint8_t code) { return code >= kConnectWire && code <= kStarting; }

// After flash programming, heading for (or in) the ISP stage.
constexpr bool isAfterProgrammingStep(std::uint8_t code) {
    return code >= kEventsRemoved && code <= kIspShown;
}

// A run's end as the user sees it: interrupted, failed, or finished.
constexpr bool isEndStep(std::uint8_t code) {
    return code == kInterrupted || code == kFailed || code == kDisconnectWire;
}

// The code a window shows for `code`: 1 and 2 as they are, others kept within 3 to 39.
constexpr std::uint8_t normalisedStep(std::uint8_t code) {
    if (code == kInterrupted || code == kFailed) return code;
    if (code < kBlank) return kBlank;
    if (code > kLastCode) return kLastCode;
    return code;
}

}  // namespace vurn::step
