#pragma once
// The production line's display: one line per port. On a terminal the lines
// stay in place and are rewritten as the runs move on; otherwise (a pipe, a
// file) every change of step and every 10 % of programming is a line of its
// own, prefixed with the port. Quiet (--quiet), only the notes are printed.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vurn {

enum class BoardStyle { Lines, InPlace, Quiet };

class ProgressBoard {
public:
    ProgressBoard(std::vector<std::string> ports, std::ostream& out, BoardStyle style);

    // Any thread. `port` is the index in the list given at construction.
    void show(std::size_t port, const std::string& text);
    void progress(std::size_t port, std::int32_t percent, const std::string& text);
    // A line of its own above the board (a warning, a finished module).
    void note(const std::string& line);
    // Leaves the board where it is; what is printed next goes below it.
    void close();

private:
    std::string lineOf(std::size_t port) const;
    void drawLocked();

    std::vector<std::string> ports_;
    std::ostream& out_;
    const bool inPlace_;
    const bool quiet_;
    std::size_t portWidth_ = 0;

    std::mutex lock_;
    std::vector<std::string> texts_;
    std::vector<std::optional<std::int32_t>> printedTens_;
    bool drawn_ = false;
};

}  // namespace vurn
