#pragma once
// A run's bridge on the production line: everything goes to the run's own
// terminal bridge (which writes the port's full log), and what the wizard
// would show is also put on the port's line of the board.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "clock.h"
#include "progress_board.h"
#include "step_model.h"
#include "terminal_bridge.h"

namespace vurn {

class BoardBridge : public WizardBridge {
public:
    BoardBridge(TerminalBridge& inner, ProgressBoard& board, std::size_t line, Clock& clock);

    void showStep(std::uint8_t code) override;
    std::uint8_t shownStep() override { return inner_.shownStep(); }
    void showProgress(std::int32_t percent) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    void addLog(const std::string& line) override { inner_.addLog(line); }
    void setIspPanel(const std::string& caption, PanelColour colour) override;
    std::string portName() override { return inner_.portName(); }
    void showStatusText(const std::string& text) override { inner_.showStatusText(text); }

private:
    TerminalBridge& inner_;
    ProgressBoard& board_;
    const std::size_t line_;
    Clock& clock_;

    std::mutex lock_;
    StepModel steps_;
    std::optional<std::uint32_t> programmingStart_;
};

// "Flash programming 45%, 31 s left": short enough for a board line.
std::string boardProgressText(std::int32_t percent, std::uint32_t elapsedMs);

}  // namespace vurn
