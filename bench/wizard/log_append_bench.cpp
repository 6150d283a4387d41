// How long the log window takes to append a line early in a run and late in
// it. A run logs several thousand frames of up to a few hundred hex pairs; the
// per-line cost of the last block should match the first.
//
//   QT_QPA_PLATFORM=offscreen build/bin/log_append_bench [lines] [pairs] [hidden|shown] [per-turn]
//
// per-turn: how many lines come in one turn of the event loop (default: a
// whole block of 500). A run at 57600 baud brings about two a turn.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "UMemo.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 8000;
    const int pairs = argc > 2 ? std::atoi(argv[2]) : 300;
    const bool hidden = argc > 3 && std::string(argv[3]) == "hidden";
    const int block = 500;
    const int perTurn = argc > 4 ? std::max(1, std::atoi(argv[4])) : block;

    vurn::TForm2 log;
    if (!hidden) log.show();
    std::string line = "TX:";
    for (int i = 0; i < pairs; ++i) line += (i % 2 ? "A5 " : "3C ");

    std::printf("appending %d lines of %d hex pairs, %d per block, %d per event-loop turn, window %s\n", lines,
                pairs, block, perTurn, hidden ? "hidden" : "shown");
    std::printf("%8s %14s\n", "lines", "us per line");
    double first = 0, last = 0;
    for (int done = 0; done < lines; done += block) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < block; ++i) {
            log.addLog(line);
            // Let the window repaint and lay out as it would between frames.
            if ((i + 1) % perTurn == 0) app.processEvents();
        }
        // Whatever the window still holds back counts for this block.
        log.flush();
        app.processEvents();
        const double perLine = timer.nsecsElapsed() / 1000.0 / block;
        if (done == 0) first = perLine;
        last = perLine;
        std::printf("%8d %14.1f\n", done + block, perLine);
    }
    std::printf("first block %.1f us/line, last block %.1f us/line, ratio %.2f\n", first, last,
                first > 0 ? last / first : 0.0);
    return 0;
}
