#include <windows.h>

#include "console.h"

namespace vurn {
namespace {

// Raised by Ctrl-C, Ctrl-Break and the closing of the console window;
// manual reset so that no interrupt is lost between two waits.
HANDLE interruptEvent() {
    static const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// Raised by wakeInterruptWait; auto reset, taken by the wait it ends.
HANDLE wakeEvent() {
    static const HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return event;
}

// The system ends the process a few seconds after a close; until then the
// main thread gets to abort the run and let go of the port.
constexpr DWORD kCloseGraceMs = 4500;

BOOL WINAPI onControl(DWORD type) {
    ::SetEvent(interruptEvent());
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        ::Sleep(kCloseGraceMs);
    return TRUE;
}

bool isConsole(DWORD which) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

// A whole line is waiting once the Enter key is in the console's queue; only
// then does a line-mode read return at once.
bool consoleLineReady(HANDLE input) {
    DWORD count = 0;
    if (!::GetNumberOfConsoleInputEvents(input, &count) || count == 0) return false;
    INPUT_RECORD records[128];
    DWORD got = 0;
    if (!::PeekConsoleInputA(input, records, count < 128 ? count : 128, &got)) return false;
    for (DWORD i = 0; i < got; ++i) {
        const auto& record = records[i];
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            record.Event.KeyEvent.uChar.AsciiChar == '\r')
            return true;
    }
    return false;
}

// True when a byte can be read without blocking; false with `ended` set at
// the end of input.
bool byteReady(HANDLE input, DWORD type, bool& ended) {
    if (type != FILE_TYPE_PIPE) return true;
    DWORD available = 0;
    if (!::PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
        ended = true;
        return false;
    }
    return available > 0;
}

}  // namespace

std::optional<std::string> readConsoleLine(const std::atomic<bool>& abandon) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return std::nullopt;
    if (isConsole(STD_INPUT_HANDLE)) {
        while (!abandon) {
            if (!consoleLineReady(input)) {
                ::Sleep(50);
                continue;
            }
            char buffer[512];
            DWORD got = 0;
            if (!::ReadConsoleA(input, buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
            std::string line(buffer, got);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            return line;
        }
        return std::nullopt;
    }
    const DWORD type = ::GetFileType(input);
    std::string line;
    while (!abandon) {
        bool ended = false;
        if (!byteReady(input, type, ended)) {
            if (ended) break;
            ::Sleep(50);
            continue;
        }
        char ch = 0;
        DWORD got = 0;
        if (!::ReadFile(input, &ch, 1, &got, nullptr) || got == 0) break;
        if (ch == '\n') return line;
        if (ch != '\r') line.push_back(ch);
    }
    if (abandon || line.empty()) return std::nullopt;
    return line;
}

LineRewrite stdoutLineRewrite() {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(output, &mode)) return LineRewrite::None;  // a file or a pipe
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return LineRewrite::Escapes;
    // Windows 10 and later take escape sequences once asked; older consoles
    // refuse the mode and would print them as text.
    if (::SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return LineRewrite::Escapes;
    return LineRewrite::CarriageReturn;
}

bool stdinIsTerminal() { return isConsole(STD_INPUT_HANDLE); }

// A write to a closed pipe fails there without a signal.
void ignoreBrokenPipe() {}

void holdInterrupts() {
    interruptEvent();
    wakeEvent();
    ::SetConsoleCtrlHandler(onControl, TRUE);
}

bool waitForInterrupt(std::uint32_t ms) {
    const HANDLE events[2] = {interruptEvent(), wakeEvent()};
    if (::WaitForMultipleObjects(2, events, FALSE, ms) != WAIT_OBJECT_0) return false;
    ::ResetEvent(events[0]);
    return true;
}

void wakeInterruptWait() { ::SetEvent(wakeEvent()); }

}  // namespace vurn
