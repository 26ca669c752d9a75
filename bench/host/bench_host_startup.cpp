// Process start -> first frame shown, of the host executable (which loads data/app.so and shows the
// splash) against the minimal Qt Quick window, each program started fresh several times, interleaved,
// under the same display. Usage: bench_host_startup <orvane_player> <minimal_window>
//
// Both report their own time from process start (bench/probe/frame_probe.h, ORVANE_BENCH_EXIT_AFTER). The
// host runs on an empty profile in a temporary home, so its first frame is the splash of a first start.
#include "bench_report.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int kRuns = 9;

// Milliseconds from process start to the first frame shown, or nothing when the program failed.
std::optional<double> firstFrameMs(const QString &program)
{
    const auto values = orvane::bench::runProbe(program, "first-frame");
    if (!values || !values->count("first-frame-ms"))
        return std::nullopt;
    return values->at("first-frame-ms").value(0).toDouble();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <orvane_player> <minimal_window>\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    if (!home.isValid()) {
        orvane::bench::skip("host_first_frame_ratio", "no temporary folder");
        return 0;
    }
    orvane::bench::useHome(home.path().toStdString());
    QCoreApplication app(argc, argv);
    const QString host = QString::fromLocal8Bit(argv[1]);
    const QString minimal = QString::fromLocal8Bit(argv[2]);

    QList<double> hostMs, minimalMs;
    // Interleaved, so that a slow spell of the machine touches both programs alike.
    for (int run = 0; run < kRuns; ++run) {
        const auto window = firstFrameMs(minimal);
        const auto player = firstFrameMs(host);
        if (!window || !player) {
            orvane::bench::skip("host_first_frame_ratio", "a measured program failed or printed no result");
            return 1;
        }
        minimalMs.append(*window);
        hostMs.append(*player);
    }
    std::printf("INFO host first frame: median %.3f ms over %d runs\n", orvane::bench::median(hostMs), kRuns);
    std::printf("INFO minimal Qt Quick window first frame: median %.3f ms over %d runs\n",
                orvane::bench::median(minimalMs), kRuns);
    orvane::bench::report("host_first_frame_ratio",
                          orvane::bench::median(hostMs) / orvane::bench::median(minimalMs), "x", "<=", 1.3);
    return 0;
}
