// CPU cost of showing a 1080p30 H.264 stream for a fixed time on one of the two video paths.
// Usage: bench_player_cpu <clip.ts> <sw|gl> [seconds]
// Each path runs in its own process, so the process CPU time (every libmpv thread included) is the
// path's whole cost: decoding, scaling and drawing.
#include "bench_report.h"
#include "mpv_engine.h"
#include "mpv_video_item.h"
#include "test_panel.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <clocale>
#include <memory>
#include <string>

#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <clip.ts> <sw|gl> [seconds]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[2];
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 20;
    const std::string name = "player_cpu_" + path;
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    QFile clip(QString::fromLocal8Bit(argv[1]));
    if (!clip.open(QIODevice::ReadOnly)) {
        orvane::bench::skip(name, "no clip");
        return 0;
    }
    orvane::testing::TestPanel panel;
    if (!panel.start())
        return 1;
    panel.setBody(QStringLiteral("/movie/u/p/clip.ts"), clip.readAll(), "video/mp2t");

    QQuickWindow window;
    window.resize(1280, 720);
    window.show();
    if (path == "gl" && window.rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) {
        orvane::bench::skip(name, "no OpenGL scene graph");
        return 0;
    }
    std::unique_ptr<QQuickItem> item;
    if (path == "gl")
        item = std::make_unique<orvane::MpvOpenGlVideoItem>();
    else
        item = std::make_unique<orvane::MpvSoftwareVideoItem>();
    item->setParentItem(window.contentItem());
    item->setSize(window.size());

    orvane::media::MpvEngine engine({{QStringLiteral("vo"), QStringLiteral("libmpv")},
                                     {QStringLiteral("ao"), QStringLiteral("null")},
                                     {QStringLiteral("hwdec"), QStringLiteral("no")},
                                     {QStringLiteral("loop-file"), QStringLiteral("inf")}});
    item->setProperty("engine", QVariant::fromValue<QObject *>(&engine));

    double cpuStart = 0;
    int framesStart = 0;
    bool measuring = false;
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&engine, &orvane::media::MpvEngine::playbackRestarted, &app, [&] {
        if (measuring)
            return;
        measuring = true;
        cpuStart = cpuSeconds();
        framesStart = item->property("framesRendered").toInt();
        stop.start(seconds * 1000);
    });
    QObject::connect(&stop, &QTimer::timeout, &app, [&] {
        const double cpu = cpuSeconds() - cpuStart;
        const int frames = item->property("framesRendered").toInt() - framesStart;
        // Report-only: the loose bound shows the order of magnitude, the figures show the cost.
        orvane::bench::report(name + "_s", cpu, "s", "<=", 3.0 * seconds);
        orvane::bench::report("player_frames_" + path, frames, "frames", ">=", 0.5 * 30 * seconds);
        orvane::bench::report(name + "_per_frame_ms", frames ? 1000.0 * cpu / frames : 0.0, "ms", "<=", 100);
        QCoreApplication::quit();
    });
    QTimer::singleShot((seconds + 30) * 1000, &app, [&] {
        orvane::bench::skip(name, "playback did not start");
        QCoreApplication::exit(1);
    });
    engine.open(panel.baseUrl().toString() + QStringLiteral("/movie/u/p/clip.ts"), QString());
    const int status = app.exec();
    item.reset(); // the render context goes before the engine's handle
    return status;
}
