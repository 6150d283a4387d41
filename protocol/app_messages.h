#pragma once
// Plain messages to and from the module's application: no frame, no key, no
// scrambling.
#include <cstdint>
#include <string>

namespace vurn {

inline const std::string kVersionRequest("\x00VRZ", 4);
inline const std::string kVersionReplyTag = "vz";
inline constexpr std::size_t kVersionReplyDigits = 9;
// The nine characters after the first "vz" in `received`; "" until all
// nine have arrived.
inline std::string versionReplyDigits(const std::string& received) {
    const auto at = received.find(kVersionReplyTag);
    if (at == std::string::npos || received.size() - at - kVersionReplyTag.size() < kVersionReplyDigits) return "";
    return received.substr(at + kVersionReplyTag.size(), kVersionReplyDigits);
}
inline const std::string kPresenceRequest("\x00IST", 4);
inline const std::string kPresenceAnswer = "ist";
// How long the presence check waits for "ist" before it also asks a bootloader.
inline constexpr std::uint32_t kPresenceUnansweredMs = 500;
inline const std::string kEventsRemovalCommand(
    "\x00JAVA\x00\x00\x00\x11\xCFVURN\x08\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x91", 26);
inline const std::string kEventsRemovalAnswer("\x00java\x00\x00\x00\x08\x30vurn\x08\x08\xEC", 17);

}  // namespace vurn
