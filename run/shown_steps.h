#pragma once
// What the wizard would show for each step a run lights, for a front end that
// tells it in a form of its own (the production line's board, JSON lines),
// and how long flash programming has been going on. Any thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "clock.h"
#include "step_model.h"

namespace vurn {

// A question's text as lines: the engine ends its lines with a carriage return,
// as the wizard's message box takes them.
std::string shownQuestion(std::string text);

class ShownSteps {
public:
    explicit ShownSteps(Clock& clock);

    struct Shown {
        std::uint8_t code;  // as the wizard shows it
        std::string text;   // the lit panel's caption, or the step's note; may be empty
        bool repeated;      // the same panel lit again: nothing the user would see changes
    };
    Shown show(std::uint8_t code);
    // Milliseconds since flash programming began; 0 before.
    std::uint32_t programmingMs();

private:
    Clock& clock_;
    std::mutex lock_;
    StepModel steps_;
    std::optional<std::uint32_t> programmingStart_;
};

}  // namespace vurn
