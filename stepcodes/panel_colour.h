#pragma once
// The states a step panel shows, and the one set of colours every window
// paints them in.
#include <cstdint>

namespace vurn {

enum class PanelColour : std::uint8_t { Grey, Lime, Aqua, Yellow, Red };

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb panelRgb(PanelColour colour) {
    switch (colour) {
        case PanelColour::Grey: return {128, 128, 128};
        case PanelColour::Lime: return {0, 255, 0};
        case PanelColour::Aqua: return {0, 255, 255};
        case PanelColour::Yellow: return {255, 255, 0};
        case PanelColour::Red: return {255, 0, 0};
    }
    return {128, 128, 128};
}

// The look of the progress gauge inside the programming panel.
inline constexpr Rgb kGaugeBackground{0, 128, 128};
inline constexpr Rgb kGaugeBar{250, 176, 5};
// The font colours of a blinking button: Next blinks lime, Abort red.
inline constexpr Rgb kNextBlink{0, 255, 0};
inline constexpr Rgb kAbortBlink{255, 0, 0};

// Short names for a text front end.
constexpr const char* colourName(PanelColour colour) {
    switch (colour) {
        case PanelColour::Grey: return "grey";
        case PanelColour::Lime: return "lime";
        case PanelColour::Aqua: return "aqua";
        case PanelColour::Yellow: return "yellow";
        case PanelColour::Red: return "red";
    }
    return "grey";
}

}  // namespace vurn
