#pragma once
// The wizard window's design sizes in pixels, for every window that draws
// it: the panels stretch with the window's width, the rest keeps these.
namespace vurn::layout {

inline constexpr int kWindowWidth = 423;
inline constexpr int kWindowHeight = 527;
inline constexpr int kPanelHeight = 25;
inline constexpr int kGaugeHeight = 4;
inline constexpr int kBottomBarHeight = 28;
inline constexpr int kTextButtonWidth = 75;
inline constexpr int kTextButtonHeight = 25;
inline constexpr int kAboutButtonSize = 24;
// The port box and the first status panel: Linux device paths are longer
// than COM names, so both are wider than a COM name would need.
inline constexpr int kPortWidth = 110;

}  // namespace vurn::layout
