// First frames and idle memory of the player against the minimal Qt Quick window, each program started
// fresh several times under the same display. Usage: bench_ui_startup <orvane_player> <minimal_window>
//
// The player runs in a temporary HOME whose profile holds the 200,000-channel catalogue written by the
// foundation's generator, with the notice accepted and the playlist fresh, so it goes splash -> shell and
// downloads nothing. Each program reports its own times from process start (bench/probe/frame_probe.h).
#include "app_database.h"
#include "bench_report.h"
#include "catalog_generator.h"
#include "preferences_service.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

using namespace orvane;

namespace {

constexpr int kRuns = 5;
const QString kSource = QStringLiteral("bench");

QCoro::Task<void> writeProfile()
{
    AppDatabase &database = AppDatabase::instance();
    MediaSource source;
    source.id = kSource;
    source.name = QStringLiteral("Bench");
    source.type = SourceType::m3uUrl;
    source.createdAt = QDateTime::currentDateTime();
    source.m3uUrl = QStringLiteral("http://127.0.0.1:9/unused.m3u");
    co_await database.upsertSource(source);
    bench::GeneratedCatalog data = bench::generateCatalog(kSource);
    co_await database.replaceCatalogForSource(kSource, std::move(data.bundle));
    co_await database.replaceEpg(kSource, std::move(data.guide));
    // Fresh catalogue and guide: the start-up downloads nothing.
    co_await database.updateSourceLastSynced(kSource, QDateTime::currentDateTime());

    PreferencesService preferences;
    co_await preferences.init();
    co_await preferences.setDisclaimerAccepted();
    co_await preferences.setActiveSourceId(kSource);
    co_await preferences.setLastEpgSyncedAtMs(QDateTime::currentMSecsSinceEpoch());
}

int orchestrate(const QString &player, const QString &minimal)
{
    waitForTask(writeProfile());
    QList<double> minimalFrame, minimalRss, minimalHwm, splashFrame, shellFrame, shellRss, shellHwm;
    int splashShownFirst = 0;
    bool failed = false;
    // Interleaved, so that a slow spell of the machine touches every program alike.
    for (int run = 0; run < kRuns && !failed; ++run) {
        const auto window = bench::runProbe(minimal, "first-frame-idle");
        const auto splash = bench::runProbe(player, "first-frame");
        const auto shell = bench::runProbe(player, "shell-idle");
        if (!window || !splash || !shell || !window->count("first-frame-ms") || !window->count("rss-kb") ||
            !splash->count("first-frame-ms") || !shell->count("shell-frame-ms") || !shell->count("rss-kb")) {
            failed = true;
            break;
        }
        minimalFrame.append(window->at("first-frame-ms").value(0).toDouble());
        minimalRss.append(window->at("rss-kb").value(0).toDouble());
        minimalHwm.append(window->at("rss-kb").value(2).toDouble());
        splashFrame.append(splash->at("first-frame-ms").value(0).toDouble());
        splashShownFirst += splash->at("first-frame-ms").value(1) == "splash";
        shellFrame.append(shell->at("shell-frame-ms").value(0).toDouble());
        shellRss.append(shell->at("rss-kb").value(0).toDouble());
        shellHwm.append(shell->at("rss-kb").value(2).toDouble());
    }
    if (failed) {
        bench::skip("ui_splash_first_frame_ratio", "a measured program failed or printed no result");
        return 1;
    }

    std::printf("INFO ui startup: median of %d runs per program; first frame of the player was the splash in "
                "%d of %d runs\n",
                kRuns, splashShownFirst, kRuns);
    const double floorMs = bench::median(minimalFrame), floorRss = bench::median(minimalRss);
    bench::report("ui_minimal_window_first_frame_ms", floorMs, "ms", "<=", 5000);
    bench::report("ui_splash_first_frame_ms", bench::median(splashFrame), "ms", "<=", 5000);
    bench::report("ui_shell_200k_first_frame_ms", bench::median(shellFrame), "ms", "<=", 5000);
    bench::report("ui_splash_first_frame_ratio", bench::median(splashFrame) / floorMs, "x", "<=", 1.5);
    bench::report("ui_shell_200k_first_frame_ratio", bench::median(shellFrame) / floorMs, "x", "<=", 2.5);
    bench::report("ui_minimal_window_rss_mb", floorRss / 1024, "MB", "<=", 1024);
    bench::report("ui_shell_200k_idle_rss_mb", bench::median(shellRss) / 1024, "MB", "<=", 1024);
    bench::report("ui_shell_200k_idle_hwm_mb", bench::median(shellHwm) / 1024, "MB", "<=", 1024);
    bench::report("ui_shell_200k_idle_rss_ratio", bench::median(shellRss) / floorRss, "x", "<=", 2);
    bench::report("ui_shell_200k_idle_hwm_ratio", bench::median(shellHwm) / bench::median(minimalHwm), "x",
                  "<=", 2);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <orvane_player> <minimal_window>\n", argv[0]);
        return 2;
    }
    // Every per-user folder in a temporary home, which the measured processes inherit: the profile is
    // written exactly where the player looks for it.
    QTemporaryDir home;
    if (!home.isValid()) {
        bench::skip("ui_splash_first_frame_ratio", "no temporary folder");
        return 0;
    }
    bench::useHome(home.path().toStdString());
    QCoreApplication app(argc, argv);
    // The player's names, so that its data and preference paths resolve to the same files.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane Player"));
    return orchestrate(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
}
