// The longest stall of the UI thread while a 200,000-entry M3U playlist syncs in the background: the real
// state and the real root window, the playlist served by the test panel over loopback. A 4 ms precise
// timer ticks on the UI thread from the moment the playlist is added until the sync has ended; the stall
// is the longest gap between two ticks. Run under a display (bench/ui/run uses Xvfb). Without arguments it
// measures several fresh processes and reports the median; "measure" is one such process.
#include "app_database.h"
#include "app_state.h"
#include "app_state_qml.h"
#include "bench_report.h"
#include "detached_task.h"
#include "feature_plugins.h"
#include "poster_network.h"
#include "preferences_service.h"
#include "secret_sealer.h"
#include "test_panel.h"
#include "wait_for.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string_view>
#include <sys/resource.h>
#include <vector>

using namespace orvane;

namespace {

constexpr int kEntries = 200000;
constexpr int kGroups = 900;
constexpr int kTickMs = 4;
constexpr int kTimeoutMs = 300000;
constexpr int kSettleMs = 1000;
constexpr int kTailMs = 1000;
constexpr int kRuns = 5;

QByteArray playlist()
{
    QByteArray body = "#EXTM3U\n";
    body.reserve(kEntries * 190);
    for (int i = 1; i <= kEntries; ++i)
        body +=
            QStringLiteral("#EXTINF:-1 tvg-id=\"ch%1.example\" tvg-name=\"Channel %1\" "
                           "tvg-logo=\"http://img.example/logo/%1.png\" group-title=\"Group %2\",Channel %1\n"
                           "http://127.0.0.1:9/live/%1.ts\n")
                .arg(i)
                .arg(i % kGroups)
                .toUtf8();
    return body;
}

// Runs the event loop until `done` holds (checked on every state change) or the time runs out.
bool waitUntil(AppState &state, const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QObject::connect(&state, &AppState::changed, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU time of the calling thread: a gap the UI thread spent running is work done on it, one it spent
// waiting is the machine (other processes, the scheduler).
// Context switches tell the rest apart: voluntary ones are waits on something (a lock, the render thread),
// involuntary ones are preemption.
struct Tick
{
    double wallMs;
    double cpuMs;
    long waits;
    long preemptions;
};

Tick tick(double wallMs)
{
    timespec cpu = {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    rusage usage = {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return {wallMs, double(cpu.tv_sec) * 1000.0 + double(cpu.tv_nsec) / 1e6, usage.ru_nvcsw, usage.ru_nivcsw};
}

struct Gap
{
    double atMs; // end of the gap, from the moment the playlist was added
    double lengthMs;
    double busyMs; // of which the UI thread ran
    long waits;
    long preemptions;
};

struct Event
{
    double atMs;
    QByteArray what;
};

int measure(int argc, char *argv[])
{
    QTemporaryDir home;
    if (!home.isValid()) {
        bench::skip("ui_sync_200k_ui_stall_max_ms", "no temporary folder");
        return 0;
    }
    bench::useHome(home.path().toStdString());
    qunsetenv("ORVANE_REMOTE_URL");
    QGuiApplication app(argc, argv);

    testing::TestPanel panel;
    if (!panel.start()) {
        bench::skip("ui_sync_200k_ui_stall_max_ms", "the test panel did not start");
        return 0;
    }
    panel.setBody(QStringLiteral("/bench.m3u"), playlist(), "audio/x-mpegurl");

    const QString dir = home.path();
    AppDatabase database(dir + QStringLiteral("/orvane_player.db"),
                         std::make_shared<SecretSealer>(dir + QStringLiteral("/key")));
    PreferencesService preferences(dir + QStringLiteral("/prefs.ini"));
    {
        // The notice is accepted, so the root goes splash -> shell.
        PreferencesService writer(dir + QStringLiteral("/prefs.ini"));
        waitForTask(writer.init());
        waitForTask(writer.setDisclaimerAccepted());
    }
    AppState state(database, preferences);
    exposeToQml(&state);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    installPosterNetwork(&engine); // the cache lands in the temporary home
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Orvane/App/Main.qml")));
    auto *window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects()[0]);
    if (!window) {
        bench::skip("ui_sync_200k_ui_stall_max_ms", "the root window did not load");
        return 1;
    }
    detach(state.initialize());
    if (!waitUntil(
            state, [&] { return state.rootScreen() == AppState::RootScreen::Shell; }, 30000)) {
        bench::skip("ui_sync_200k_ui_stall_max_ms", "the shell never showed");
        return 1;
    }
    pause(kSettleMs);

    QElapsedTimer clock;
    std::vector<Tick> ticks;
    ticks.reserve(kTimeoutMs / kTickMs * 2);
    std::vector<Event> events;
    bool sawSync = false, syncing = false;
    int revision = state.catalogRevision();
    QObject::connect(&state, &AppState::changed, &app, [&] {
        const double at = double(clock.nsecsElapsed()) / 1e6;
        if (state.isSyncing() != syncing) {
            syncing = state.isSyncing();
            sawSync |= syncing;
            events.push_back({at, syncing ? "sync-start" : "sync-end"});
        }
        if (state.catalogRevision() != revision) {
            revision = state.catalogRevision();
            events.push_back({at, "catalogue-revision"});
        }
    });
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, &app,
                     [&] { ticks.push_back(tick(double(clock.nsecsElapsed()) / 1e6)); });

    MediaSource source;
    source.id = QStringLiteral("bench-sync");
    source.name = QStringLiteral("Bench");
    source.type = SourceType::m3uUrl;
    source.createdAt = QDateTime::currentDateTime();
    source.m3uUrl = panel.baseUrl().toString() + QStringLiteral("/bench.m3u");

    clock.start();
    timespec origin = {};
    ::clock_gettime(CLOCK_MONOTONIC,
                    &origin); // lines perf samples (perf record -k CLOCK_MONOTONIC) up with the gaps
    ticker.start();
    ticks.push_back(tick(0));
    detach(state.addSource(source));
    const bool ended = waitUntil(
        state, [&] { return sawSync && !state.isSyncing(); }, kTimeoutMs);
    const double endMs = double(clock.nsecsElapsed()) / 1e6;
    ticks.push_back(tick(endMs));
    const size_t duringSync = ticks.size();
    pause(kTailMs);
    ticker.stop();

    if (!ended || !state.lastSyncError().isEmpty() || state.liveCount() != kEntries) {
        std::printf("FAILED %s\n",
                    QStringLiteral("the sync did not end with the playlist (error '%1', %2 live)")
                        .arg(state.lastSyncError())
                        .arg(state.liveCount())
                        .toUtf8()
                        .constData());
        std::fflush(stdout);
        std::_Exit(1);
    }

    std::vector<Gap> gaps, tail;
    for (size_t i = 1; i < ticks.size(); ++i)
        (i < duringSync ? gaps : tail)
            .push_back({ticks[i].wallMs, ticks[i].wallMs - ticks[i - 1].wallMs,
                        ticks[i].cpuMs - ticks[i - 1].cpuMs, ticks[i].waits - ticks[i - 1].waits,
                        ticks[i].preemptions - ticks[i - 1].preemptions});
    auto longestFirst = [](const Gap &a, const Gap &b) { return a.lengthMs > b.lengthMs; };
    std::sort(gaps.begin(), gaps.end(), longestFirst);
    std::sort(tail.begin(), tail.end(), longestFirst);

    std::printf("INFO ui sync: %d entries synced in %.0f ms, %zu ticks of %d ms on the UI thread\n", kEntries,
                endMs, duringSync, kTickMs);
    std::printf("INFO ui sync clock origin %ld.%09ld s CLOCK_MONOTONIC\n", long(origin.tv_sec),
                long(origin.tv_nsec));
    for (const Event &event : events)
        std::printf("INFO ui sync event %.1f ms %s\n", event.atMs, event.what.constData());
    for (size_t i = 0; i < std::min<size_t>(gaps.size(), 8); ++i)
        std::printf("INFO ui sync gap %.1f ms ending at %.1f ms, UI thread running %.1f ms of it, %ld waits, "
                    "%ld preemptions\n",
                    gaps[i].lengthMs, gaps[i].atMs, gaps[i].busyMs, gaps[i].waits, gaps[i].preemptions);
    for (size_t i = 0; i < std::min<size_t>(tail.size(), 3); ++i)
        std::printf(
            "INFO ui sync gap after the sync %.1f ms ending at %.1f ms, UI thread running %.1f ms of it\n",
            tail[i].lengthMs, tail[i].atMs, tail[i].busyMs);
    std::printf("RESULT %.3f %.3f %.3f\n", gaps.empty() ? 0 : gaps.front().lengthMs,
                tail.empty() ? 0 : tail.front().lengthMs, endMs);
    std::fflush(stdout);
    std::_Exit(0); // the guide sync that follows and the engine's teardown are not measured
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int orchestrate(const QString &self)
{
    QList<double> stalls, afterStalls, durations;
    QByteArray worstDetails;
    double worst = -1;
    for (int run = 0; run < kRuns; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(self, {QStringLiteral("measure")});
        if (!child.waitForFinished(kTimeoutMs + 60000)) {
            child.kill();
            child.waitForFinished();
            bench::skip("ui_sync_200k_ui_stall_max_ms", "a measuring process did not finish");
            return 1;
        }
        QByteArray details;
        QList<QByteArray> result;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("INFO "))
                details += line + '\n';
            else if (line.startsWith("RESULT "))
                result = line.split(' ');
            else if (line.startsWith("FAILED ")) {
                bench::skip("ui_sync_200k_ui_stall_max_ms", line.mid(7).toStdString());
                return 1;
            }
        }
        if (result.size() != 4) {
            bench::skip("ui_sync_200k_ui_stall_max_ms", "a measuring process printed no result");
            return 1;
        }
        stalls.append(result[1].toDouble());
        afterStalls.append(result[2].toDouble());
        durations.append(result[3].toDouble());
        if (stalls.last() > worst) {
            worst = stalls.last();
            worstDetails = details;
        }
    }
    std::printf("INFO ui sync: median of %d runs; the run with the longest stall:\n", kRuns);
    std::fputs(worstDetails.constData(), stdout);
    bench::report("ui_sync_200k_duration_ms", median(durations), "ms", "<=", 60000);
    bench::report("ui_sync_200k_ui_stall_max_ms", median(stalls), "ms", "<=", 16);
    bench::report("ui_sync_200k_ui_stall_worst_run_ms", worst, "ms", "<=", 100);
    // The second after the sync, while the shell takes in the new catalogue (the section on screen reloads;
    // hidden ones wait until they are shown).
    bench::report("ui_sync_200k_after_stall_max_ms", median(afterStalls), "ms", "<=", 100);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::string_view(argv[1]) == "measure")
        return measure(argc, argv);
    QCoreApplication app(argc, argv);
    return orchestrate(QCoreApplication::applicationFilePath());
}
