// The Qt wizard's processor time over a whole run: the program's own objects,
// offscreen, flash the built-in package through the simulator paced at 57600
// baud (Next, Next, Yes to the question, then on to the ISP stage), with the
// simulator answering byte by byte and answering each reply whole, several
// runs each (3, or the first argument). The figure is the process's user and
// system time over the run's wall time, from the first Next to the last step;
// the ISP tool, a child, is not counted. Prints each run and the machine's
// load; the last two lines read "<pacing>: cpu C", medians.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "clock.h"
#include "figures.h"
#include "wizard_fakes.h"
#include "wizard_program.h"

namespace {

constexpr int kGiveUpMs = 400000;

struct RunFigures {
    double wall = 0, cpu = 0;
    int lastStep = 0;
};

bool runOnce(QApplication& app, bench::ReplyPacing pacing, RunFigures& figures) {
    bench::SimulatedModule sim;
    if (!bench::startSimulator("wizard-cpu", "0", sim, pacing)) return false;
    // The ISP stage writes its tool into the working folder.
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(sim.dir);
    vurn::testing::ScriptedDialogs dialogs;
    dialogs.answers = {true};  // programming confirmed
    vurn::testing::FixedPortList ports;
    rusage before{}, after{};
    std::chrono::steady_clock::time_point start;
    {
        vurn::WizardProgram program({"C=" + sim.link}, dialogs, ports, &app, vurn::systemClock());
        program.start();
        vurn::TForm1& form = *program.Form1;
        QEventLoop loop;
        form.setOnStepShown([&loop](std::uint8_t step) {
            if (step == 39 || step == 2) loop.quit();
        });
        QTimer::singleShot(kGiveUpMs, &loop, &QEventLoop::quit);
        ::getrusage(RUSAGE_SELF, &before);
        start = std::chrono::steady_clock::now();
        form.BitDalejClick();
        form.BitDalejClick();
        loop.exec();
        figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::getrusage(RUSAGE_SELF, &after);
        form.setOnStepShown({});
        figures.lastStep = form.shownStep();
    }
    std::filesystem::current_path(home);
    sim.stop();
    std::filesystem::remove_all(sim.dir);
    figures.cpu = bench::cpuSeconds(after) - bench::cpuSeconds(before);
    if (figures.lastStep != 39) {
        std::cerr << "the run ended at step " << figures.lastStep << ", not 39\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    if (runs < 1 || runs > 20) {
        std::cerr << "usage: wizard-cpu [RUNS]  (1 to 20, default 3)\n";
        return 1;
    }
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    std::vector<std::string> summary;
    for (const bench::ReplyPacing pacing : {bench::ReplyPacing::ByteByByte, bench::ReplyPacing::Whole}) {
        std::vector<double> shares;
        for (int k = 1; k <= runs; ++k) {
            std::printf("%s, run %d of %d (load %s)\n", bench::pacingName(pacing), k, runs,
                        bench::loadAverage().c_str());
            std::fflush(stdout);
            RunFigures f;
            if (!runOnce(app, pacing, f)) return 1;
            std::printf("  %.2f s, wizard process CPU %.2f s: cpu %.4f\n", f.wall, f.cpu, f.cpu / f.wall);
            std::fflush(stdout);
            shares.push_back(f.cpu / f.wall);
        }
        char line[120];
        std::snprintf(line, sizeof line, "%s: cpu %.4f", bench::pacingName(pacing), bench::median(shares));
        summary.push_back(line);
    }
    std::printf("medians of %d runs each, load at the end %s\n", runs, bench::loadAverage().c_str());
    for (const auto& line : summary) std::printf("%s\n", line.c_str());
    return 0;
}
