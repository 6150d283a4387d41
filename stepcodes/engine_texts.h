#pragma once
// The few texts the engine itself puts before the user: the caption of its
// questions, the question it asks on its own and the ISP panel's caption,
// which the ISP stage puts in front of the tool's result. Every window and
// the command line take them from here through step_texts.h.
#include <string_view>

namespace vurn::text {

inline constexpr std::string_view kIspProgramming = "ISP programing";
inline constexpr std::string_view kWarning = "Warning";
inline constexpr std::string_view kProgrammingIspQuestion = "Programming ISP?";

}  // namespace vurn::text
