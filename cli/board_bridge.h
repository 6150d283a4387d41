#pragma once
// A run's bridge on the production line: everything goes to the run's own
// terminal bridge (which writes the port's full log), and what the wizard
// would show is also put on the port's line of the board.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "clock.h"
#include "forwarding_bridge.h"
#include "progress_board.h"
#include "shown_steps.h"
#include "terminal_bridge.h"

namespace vurn {

class BoardBridge : public ForwardingBridge {
public:
    BoardBridge(TerminalBridge& inner, ProgressBoard& board, std::size_t line, Clock& clock);

    void showStep(std::uint8_t code) override;
    void showProgress(std::int32_t percent) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    void setIspPanel(const std::string& caption, PanelColour colour) override;

private:
    ProgressBoard& board_;
    const std::size_t line_;
    ShownSteps steps_;
};

// "Flash programming 45%, 31 s left": short enough for a board line.
std::string boardProgressText(std::int32_t percent, std::uint32_t elapsedMs);

}  // namespace vurn
