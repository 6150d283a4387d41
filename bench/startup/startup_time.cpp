// How long the two front ends take to start: the wizard from its start to its
// first painted window (offscreen), the command line from its start to the
// first byte it writes on the line. Each is started afresh several times;
// prints every run, then the median and the best.
//
//   build/bin/startup-time [runs] [--cli PATH]
//
// The wizard's part runs in a child copy of this program that starts the
// wizard exactly as the wizard program does and reports its first paint
// through a pipe; the time counts from before the child is spawned.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_programs.h"
#include "clock.h"
#include "wizard_program.h"

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kGiveUpMs = 20000;

// Tells the parent, once, that a top-level window has been painted.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(int fd) : fd_(fd) {}
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && object->isWidgetType() && static_cast<QWidget*>(object)->isWindow()) {
            const char done = 1;
            [[maybe_unused]] const auto n = ::write(fd_, &done, 1);
            // The wizard would now show its modal start message; nothing
            // after the first paint is measured.
            ::_exit(0);
        }
        return false;
    }

private:
    int fd_;
};

int wizardChild(int argc, char** argv, int fd) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    FirstPaint watcher(fd);
    app.installEventFilter(&watcher);
    vurn::QtDialogs dialogs;
    const auto ports = vurn::systemSerialPortList();
    vurn::WizardProgram program({}, dialogs, *ports, &app, vurn::systemClock());
    if (program.quitRequested()) return 1;
    dialogs.setParent(program.Form1.get());
    QTimer::singleShot(0, [&program] { program.start(); });
    return app.exec();
}

// Descriptors without close-on-exec (the report pipe) stay open in the child.
pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Milliseconds until `fd` has a byte to read, or -1 after kGiveUpMs.
double waitForByte(int fd, SteadyClock::time_point start) {
    for (;;) {
        const int left = kGiveUpMs - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          SteadyClock::now() - start)
                                                          .count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0) return -1;
        char byte = 0;
        if (::read(fd, &byte, 1) == 1)
            return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        // A pseudo-terminal's master reports a hang-up until the slave is
        // opened; that is not a byte.
        if (p.revents & (POLLHUP | POLLERR)) ::usleep(200);
    }
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

double wizardOnce(const std::string& self) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const auto start = SteadyClock::now();
    const pid_t child = spawn({self, "--wizard-child", std::to_string(fds[1])});
    ::close(fds[1]);
    const double ms = child > 0 ? waitForByte(fds[0], start) : -1;
    stop(child);
    ::close(fds[0]);
    return ms;
}

double cliOnce(const std::string& cli) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return -1;
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    // The bench holds the slave open too (it takes no lock on it), so the
    // master does not report a hang-up before the front end opens it.
    const auto start = SteadyClock::now();
    const pid_t child = spawn({cli, "--port", name, "--yes", "--quiet"});
    const double ms = child > 0 ? waitForByte(master, start) : -1;
    stop(child);
    ::close(slave);
    ::close(master);
    return ms;
}

void report(const char* what, std::vector<double> ms, double target) {
    if (std::find(ms.begin(), ms.end(), -1.0) != ms.end() || ms.empty()) {
        std::printf("%s: no result (the program did not get that far within %d ms)\n", what, kGiveUpMs);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.1f ms, best %.1f ms, target under %.0f ms\n", what, ms[ms.size() / 2], ms.front(),
                target);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--wizard-child") == 0) {
        int one = 1;
        char* childArgv[] = {argv[0], nullptr};
        return wizardChild(one, childArgv, std::atoi(argv[2]));
    }
    int runs = 7;
    std::string cli = bench::cliProgram();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cli") == 0 && i + 1 < argc)
            cli = argv[++i];
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    char self[4096] = {};
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) {
        std::fprintf(stderr, "cannot find this program's own file\n");
        return 1;
    }

    std::vector<double> wizard, line;
    std::printf("%4s %16s %16s\n", "run", "wizard ms", "command line ms");
    for (int i = 0; i < runs; ++i) {
        wizard.push_back(wizardOnce(self));
        line.push_back(cliOnce(cli));
        std::printf("%4d %16.1f %16.1f\n", i + 1, wizard.back(), line.back());
    }
    report("wizard, start to first painted window", wizard, 300);
    report("command line, start to first byte on the line", line, 50);
    return 0;
}
