// The started program's output cut into lines; the same on every platform.
#include "tool_process.h"

namespace vurn {
namespace {

// A program that writes without line ends still reaches the log in pieces,
// and never holds more than this much of the starter's memory.
constexpr std::size_t kLongestLine = 4096;

}  // namespace

void ChildProcess::takeOutput(const char* bytes, std::size_t size, const LineSink& lines) {
    for (std::size_t i = 0; i < size; ++i) {
        const char ch = bytes[i];
        if (ch == '\n' || partialLine_.size() >= kLongestLine) {
            if (lines) lines(partialLine_);
            partialLine_.clear();
            if (ch == '\n') continue;
        }
        if (ch != '\r') partialLine_.push_back(ch);
    }
}

void ChildProcess::flushOutput(const LineSink& lines) {
    if (partialLine_.empty()) return;
    if (lines) lines(partialLine_);
    partialLine_.clear();
}

}  // namespace vurn
