#pragma once
// What the wizard window shows for a step, as text for the terminal.
#include <cstdint>
#include <optional>
#include <string>

namespace vurn {

// The code the wizard actually shows for `code` (1 and 2 as they are, others
// kept within 3 to 39).
std::uint8_t normalisedStep(std::uint8_t code);

// The caption of the panel the wizard lights at `code`; nothing when it lights
// none (1 and 2 light the last lit panel again, with a prefix).
std::optional<std::string> panelCaption(std::uint8_t code);

// A line for the steps that light no panel but still mean something to the
// user; empty for the rest.
std::string statusText(std::uint8_t code);

// "Flash programming 45% completed... [#########-----------] 2600 B/s, 14 s left"
std::string progressLine(std::int32_t percent, std::size_t totalBytes, std::uint32_t elapsedMs);

}  // namespace vurn
