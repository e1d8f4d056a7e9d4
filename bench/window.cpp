// hxbench_window [--runs N] LOG...: for each log, the time from a click on
// 実行 in the real window (offscreen) to the result window painted: the run
// with its report, the analysis, the tables and the pictures. Prints the
// median and the slowest of N runs (default 9) per log, in milliseconds, and
// the median CPU time of the window's thread (which a busy machine inflates
// less than the wall time).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "result_window.h"
#include "toolkit.h"
#include "u_main.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
    int runs = 9;
    std::vector<std::string> logs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else logs.emplace_back(argv[i]);
    }
    if (logs.empty()) {
        std::fprintf(stderr, "usage: hxbench_window [--runs N] LOG...\n");
        return 2;
    }
    hx::tk::Tapplication app(argv[0]);
    for (const std::string& log : logs) {
        hx::Tfrm_main window({log});
        window.show();
        QApplication::processEvents();
        auto* run = window.findChild<QPushButton*>(QStringLiteral("btn_run"));
        std::vector<double> ms, cpu_ms;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer clock;
            timespec cpu0{}, cpu1{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
            clock.start();
            run->click();
            hx::Tfrm_result* result = window.result_window();
            QApplication::processEvents();
            // Painting the whole window, its visible tab included, as the
            // screen would.
            const QPixmap painted = result->grab();
            ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
            cpu_ms.push_back(static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) * 1e3 +
                             static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec) / 1e6);
            if (painted.isNull()) return 1;
        }
        std::sort(ms.begin(), ms.end());
        std::sort(cpu_ms.begin(), cpu_ms.end());
        std::printf("%s: %lld QSOs, click to result painted: median %.1f ms wall (slowest %.1f), %.1f ms CPU of the "
                    "window's thread (%d runs)\n",
                    log.c_str(), static_cast<long long>(hx::run_result.qsos), ms[ms.size() / 2], ms.back(),
                    cpu_ms[cpu_ms.size() / 2], runs);
    }
    return 0;
}
