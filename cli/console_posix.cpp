#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "console.h"

namespace vurn {

std::optional<std::string> readConsoleLine(const std::atomic<bool>& abandon) {
    std::string line;
    for (;;) {
        if (abandon) return std::nullopt;
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&fd, 1, 100);
        if (ready < 0 && errno != EINTR) return std::nullopt;
        if (ready <= 0) continue;
        char ch = 0;
        const ssize_t got = ::read(STDIN_FILENO, &ch, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (ch == '\n') return line;
        if (ch != '\r') line.push_back(ch);
    }
}

LineRewrite stdoutLineRewrite() { return ::isatty(STDOUT_FILENO) == 1 ? LineRewrite::Escapes : LineRewrite::None; }

bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

namespace {

// Wakes the waiting thread without being an interrupt; held like them, so it
// only ever ends a wait.
constexpr int kWakeSignal = SIGUSR1;

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    // A closed terminal (SIGHUP) and Ctrl-\ (SIGQUIT) must stop a run as
    // Ctrl-C does, never kill it while a line is half programmed.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    return set;
}

sigset_t heldSet() {
    sigset_t set = interruptSet();
    sigaddset(&set, kWakeSignal);
    return set;
}

// The thread that called holdInterrupts: the one that waits for them.
std::atomic<bool> waiterKnown{false};
pthread_t waiter;

}  // namespace

void ignoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

void holdInterrupts() {
    const sigset_t set = heldSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter = pthread_self();
    waiterKnown = true;
}

bool waitForInterrupt(std::uint32_t ms) {
    const sigset_t set = heldSet();
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    const int sig = ::sigtimedwait(&set, nullptr, &wait);
    return sig > 0 && sig != kWakeSignal;
}

void wakeInterruptWait() {
    if (waiterKnown) pthread_kill(waiter, kWakeSignal);
}

}  // namespace vurn
