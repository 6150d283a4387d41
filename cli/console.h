#pragma once
// The terminal and the interrupt key, behind a narrow interface so another
// platform needs only a file of its own.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "progress_line.h"

namespace vurn {

// One line typed on standard input, without its end of line. Nothing at end
// of input, or once `abandon` is set.
std::optional<std::string> readConsoleLine(const std::atomic<bool>& abandon);

// How standard output can rewrite the progress line; on a console that can
// take escape sequences once asked, this asks.
LineRewrite stdoutLineRewrite();
bool stdinIsTerminal();

// Makes a closed output pipe (`| head -1`) an ordinary write failure, which
// loses the output and nothing else: never the run, never its exit code.
void ignoreBrokenPipe();
// Keeps Ctrl-C, a hang-up, Ctrl-\ and a polite kill away from every thread
// created after this call, so that only waitForInterrupt sees them.
void holdInterrupts();
// True when one of them arrived within `ms`. Returns false early after
// wakeInterruptWait.
bool waitForInterrupt(std::uint32_t ms);
// Ends the wait in progress, or else the next one, without an interrupt: the
// thread that waits has something else to look at (a run that ended). Any
// thread; after holdInterrupts.
void wakeInterruptWait();

}  // namespace vurn
