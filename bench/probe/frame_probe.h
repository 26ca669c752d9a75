#pragma once

// Start-up probe for the UI benchmarks, shared by the player (built with ORVANE_BENCH_PROBES, which
// bench/run turns on; never in a shipped build) and the minimal window. Linux only. It does nothing unless
// ORVANE_BENCH_EXIT_AFTER names what to wait for (read once, at attach):
//   first-frame       the window's first frame: prints "first-frame-ms N <screen>" and quits
//   first-frame-idle  the same, then after an idle pause prints "rss-kb N hwm-kb N" and quits
//   shell-frame       the first frame drawn after the root screen became the shell: "shell-frame-ms N"
//   shell-idle        the same, then the idle memory as above
// Times are from process start: /proc/self/stat field 22 (clock ticks since boot) against CLOCK_BOOTTIME.
// Quitting is std::_Exit, so teardown never shows in the parent's wall time.

#include <QByteArray>
#include <QMetaObject>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace orvane::bench {

inline double msSinceProcessStart()
{
    std::ifstream file("/proc/self/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Field 2, the command name, may hold spaces and brackets: count fields from the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    for (int index = 3; index <= 22 && rest >> field; ++index) {
    }
    const double startMs = std::stod(field) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
    timespec now = {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - startMs;
}

// A "Vm...:" line of /proc/self/status in kB, or -1.
inline long procStatusKb(const std::string &key)
{
    std::ifstream file("/proc/self/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

struct FrameProbe
{
    // How long the window sits untouched before its memory is read.
    static constexpr int kIdleMs = 2000;

    bool waitForShell = false;
    bool idle = false;
    std::atomic_bool shellShown = false; // set on the GUI thread when the root screen became the shell
    std::atomic_bool syncedTarget = false;
    std::atomic_bool reported = false;

    // Null unless the benchmark asked for it.
    static std::shared_ptr<FrameProbe> fromEnvironment()
    {
        const QByteArray mode = qgetenv("ORVANE_BENCH_EXIT_AFTER");
        if (mode.isEmpty())
            return nullptr;
        auto probe = std::make_shared<FrameProbe>();
        probe->waitForShell = mode.startsWith("shell-");
        probe->idle = mode.endsWith("-idle");
        return probe;
    }

    static void watch(std::shared_ptr<FrameProbe> self, QQuickWindow *window)
    {
        if (!window) {
            std::fprintf(stderr, "frame probe: no Qt Quick window\n");
            std::_Exit(3);
        }
        // The scene is synchronised with the GUI thread blocked, so a frame synced after the shell was
        // created shows it; a frame already rendering when it was created does not count.
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window,
            [self] {
                if (!self->waitForShell || self->shellShown)
                    self->syncedTarget = true;
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [self, window] {
                if (!self->syncedTarget || self->reported.exchange(true))
                    return;
                const double ms = msSinceProcessStart();
                if (self->waitForShell)
                    std::printf("shell-frame-ms %.3f\n", ms);
                else
                    std::printf("first-frame-ms %.3f %s\n", ms, self->shellShown ? "shell" : "splash");
                std::fflush(stdout);
                if (!self->idle)
                    std::_Exit(0);
                QMetaObject::invokeMethod(window, [] {
                    QTimer::singleShot(kIdleMs, [] {
                        std::printf("rss-kb %ld hwm-kb %ld\n", procStatusKb("VmRSS"), procStatusKb("VmHWM"));
                        std::fflush(stdout);
                        std::_Exit(0);
                    });
                });
            },
            Qt::DirectConnection);
        window->update();
    }
};

// For the minimal window: its first frame.
inline void watchFirstFrame(QQuickWindow *window)
{
    auto probe = FrameProbe::fromEnvironment();
    if (!probe)
        return;
    FrameProbe::watch(probe, window);
}

// For the player: the first frame, or the first frame of the shell. State is the application state (its
// `changed` signal and rootScreen()).
template <typename State> void watchPlayerFrames(QQuickWindow *window, State *state)
{
    auto probe = FrameProbe::fromEnvironment();
    if (!probe)
        return;
    QObject::connect(state, &State::changed, state, [probe, state] {
        if (state->rootScreen() == State::RootScreen::Shell)
            probe->shellShown = true;
    });
    FrameProbe::watch(probe, window);
}

} // namespace orvane::bench
