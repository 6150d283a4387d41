#pragma once
// Everything that makes one simulated module differ from another: what its
// application answers, how its bootloader behaves, and which faults it injects.
#include <cstdint>
#include <string>
#include <vector>

namespace vurn {

// How the module answers the ISP tool's second stage; one for each exit code
// of the tool that a module can cause.
enum class IspOutcome { Completed, SameVersion, NoCommunication, ProgrammingError };

enum class FaultKind {
    DropReply,     // reply N is never sent
    ClearBit6,     // one byte of reply N loses bit 6
    ClearBit7,     // one byte of reply N loses bit 7
    LateReply,     // reply N is held back `amount` ms
    Noise,         // `amount` noise bytes go out before reply N
    Flood,         // `amount` (over 1024) noise bytes go out before reply N
    HangUp,        // the line goes dead when data-line frame N arrives
    GoSilent,      // from the first request of host step N on, nothing is answered
};

inline constexpr std::uint32_t kEveryReply = 0;

struct FaultSpec {
    FaultKind kind = FaultKind::DropReply;
    // Which reply (1-based, counting every reply the module makes; kEveryReply
    // for all of them), which data-line frame, or which host step.
    std::uint32_t which = 1;
    // Milliseconds for LateReply, a byte count for Noise and Flood.
    std::uint32_t amount = 0;
};

// Reads "KIND[:N][=V]" (see device/README.md). False with a message in
// `error` for anything it cannot take.
bool parseFaultSpec(const std::string& text, FaultSpec& out, std::string& error);
std::string faultKindName(FaultKind kind);

bool parseIspOutcome(const std::string& text, IspOutcome& out);
std::string ispOutcomeName(IspOutcome outcome);

struct ModuleSettings {
    // Version (three digits) then build day, month and year less 2000.
    std::string appVersion = "124010125";
    bool appSilent = false;
    // The status byte of the bootloader's version reply; hosts accept 0x0F
    // in its low seven bits.
    std::uint8_t bootStatus = 0x0F;
    // The bootloader also answers a repeated presence request. Off, it
    // answers boot frames only, which is all a host may rely on.
    bool bootAnswersPresence = false;
    std::uint32_t eraseMs = 500;
    std::uint32_t flashSize = 1u << 20;
    // Events stored by the application, cleared by the events-removal command.
    std::uint32_t storedEvents = 12;
    IspOutcome ispOutcome = IspOutcome::Completed;
    // Line rate used to pace bytes in both directions; 0 means no pacing.
    std::uint32_t paceBaud = 0;
    // A paced reply goes out whole, once its last byte would have been
    // clocked out, as a module that sleeps through the reply's wire time and
    // then writes it in one piece does. Off, each byte goes out when due.
    bool wholeReplies = false;
    // A half-received message older than this is dropped, so that a frame
    // whose length byte was damaged cannot swallow the host's resends.
    std::uint32_t frameGapMs = 500;
    std::uint32_t seed = 1;
    std::vector<FaultSpec> faults;
};

// True when `digits` is nine decimal digits with a plausible day and month.
bool validAppVersion(const std::string& digits);

// Largest flash the simulator accepts; every address fits the 32 bits that
// extended linear address records give.
inline constexpr std::uint32_t kMaxFlashSize = 64u << 20;

}  // namespace vurn
