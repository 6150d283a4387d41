/*
 * Keeps the latest text of each port and writes it to one stream in one of three styles. In place,
 * a change redraws the whole block: the cursor goes up by the number of ports and each line is
 * written over. As lines, only the changed port is printed, with percentages thinned to one line
 * per ten. One mutex covers the texts and the stream.
 */
#include "progress_board.h"

#include <algorithm>

namespace vurn {
namespace {

// A line longer than the terminal wraps, and the board would no longer know
// how far up its first line is.
constexpr std::size_t kLineLimit = 79;

}  // namespace

ProgressBoard::ProgressBoard(std::vector<std::string> ports, std::ostream& out, BoardStyle style)
    : ports_(std::move(ports)),
      out_(out),
      inPlace_(style == BoardStyle::InPlace),
      quiet_(style == BoardStyle::Quiet),
      texts_(ports_.size()),
      printedTens_(ports_.size()) {
    for (const std::string& port : ports_) portWidth_ = std::max(portWidth_, port.size());
    portWidth_ = std::min<std::size_t>(portWidth_, 40);
}

std::string ProgressBoard::lineOf(std::size_t port) const {
    std::string line = ports_[port];
    if (line.size() < portWidth_) line.append(portWidth_ - line.size(), ' ');
    line += "  " + texts_[port];
    if (inPlace_ && line.size() > kLineLimit) line.resize(kLineLimit);
    return line;
}

void ProgressBoard::drawLocked() {
    if (drawn_) out_ << "\x1b[" << ports_.size() << "A";
    for (std::size_t i = 0; i < ports_.size(); ++i) out_ << "\r" << lineOf(i) << "\x1b[K\n";
    out_ << std::flush;
    drawn_ = true;
}

void ProgressBoard::show(std::size_t port, const std::string& text) {
    if (port >= ports_.size()) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (texts_[port] == text) return;
    texts_[port] = text;
    // Forgets the last ten printed, so the first percentage of a new step is printed even if it
    // falls in the same ten.
    printedTens_[port].reset();
    if (quiet_) return;
    if (inPlace_) return drawLocked();
    out_ << ports_[port] << ": " << text << std::endl;
}

void ProgressBoard::progress(std::size_t port, std::int32_t percent, const std::string& text) {
    if (port >= ports_.size()) return;
    std::lock_guard<std::mutex> guard(lock_);
    texts_[port] = text;
    if (quiet_) return;
    if (inPlace_) return drawLocked();
    // 45 and 49 both give 4 and print once; 50 gives 5 and prints again.
    const std::int32_t tens = percent / 10;
    if (printedTens_[port] == tens) return;
    printedTens_[port] = tens;
    out_ << ports_[port] << ": " << text << std::endl;
}

void ProgressBoard::note(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    if (inPlace_ && drawn_) {
        out_ << "\x1b[" << ports_.size() << "A\r" << line << "\x1b[K\n";
        // The note has taken the place of the board's first line; clearing this makes the redraw
        // start below it instead of moving up over it.
        drawn_ = false;
        drawLocked();
        return;
    }
    out_ << line << std::endl;
}

void ProgressBoard::close() {
    std::lock_guard<std::mutex> guard(lock_);
    out_ << std::flush;
}

}  // namespace vurn
