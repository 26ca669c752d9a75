// Measures AppState::initialize from process start to isReady with a 200,000-channel catalogue.
// Without arguments: builds the catalogue once in a temporary folder, then starts this program several
// times in "measure" mode and reports the median. The child prints the wall-clock instant it became ready;
// the parent takes its own instant just before starting it.
#include "app_database.h"
#include "app_state.h"
#include "bench_report.h"
#include "detached_task.h"
#include "preferences_service.h"
#include "secret_sealer.h"
#include "wait_for.h"

#include <QCoro/QCoroFuture>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

using namespace orvane;

namespace {

// The whole catalogue size; the child prints the stored total and a run only counts when that
// total equals this number.
constexpr int kChannels = 200000;
// Seven children are measured; after sorting, times[7 / 2] = times[3] is the median, with three
// runs below it and three above.
constexpr int kRuns = 7;
// Channel i is filed under category i % 200, so each of the 200 categories holds 1,000 channels.
constexpr int kCategories = 200;

// Uses the system clock rather than a steady one because the parent and the child each read it and
// the two instants are subtracted across processes; a steady clock's epoch is not required to be
// shared between them.
qint64 wallMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The builder in the parent and each measured child derive the same three paths from the folder,
// so the child opens exactly the files that were written.
QString dbPath(const QString &dir)
{
    return dir + QStringLiteral("/orvane_player.db");
}
QString prefsPath(const QString &dir)
{
    return dir + QStringLiteral("/prefs.ini");
}
std::shared_ptr<SecretSealer> sealer(const QString &dir)
{
    return std::make_shared<SecretSealer>(dir + QStringLiteral("/key"));
}

// The folder is taken by value so the coroutine frame keeps its own copy across every suspension.
// The source is stored first, then its catalogue, its sync time, and last the preferences that
// name it active with the disclaimer accepted.
QCoro::Task<void> buildCatalogue(QString dir)
{
    AppDatabase database(dbPath(dir), sealer(dir));
    MediaSource source;
    source.id = QStringLiteral("bench");
    source.name = QStringLiteral("Bench");
    source.type = SourceType::m3uUrl;
    source.createdAt = QDateTime::currentDateTime();
    source.m3uUrl = QStringLiteral("http://127.0.0.1:9/unused.m3u");
    co_await database.upsertSource(source);

    ParsedCatalogBundle bundle;
    bundle.hasLive = true;
    for (int c = 0; c < kCategories; ++c)
        bundle.categories.append(
            {source.id, QString::number(c), CatalogKind::live, QStringLiteral("Group %1").arg(c), c});
    bundle.channels.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i) {
        ChannelItem channel;
        channel.sourceId = source.id;
        channel.streamId = QString::number(i);
        // Example: channel 12,345 gets category "145", name "Channel 12345" and a stream URL
        // ending in /live/12345.ts.
        channel.categoryId = QString::number(i % kCategories);
        channel.name = QStringLiteral("Channel %1").arg(i);
        channel.streamUrl = QStringLiteral("http://127.0.0.1:9/live/%1.ts").arg(i);
        channel.channelNumber = i;
        bundle.channels.append(channel);
    }
    co_await database.replaceCatalogForSource(source.id, std::move(bundle));
    // Fresh catalogue and guide: the start-up downloads nothing.
    co_await database.updateSourceLastSynced(source.id, QDateTime::currentDateTime());

    PreferencesService preferences(prefsPath(dir));
    co_await preferences.init();
    co_await preferences.setDisclaimerAccepted();
    co_await preferences.setActiveSourceId(source.id);
    co_await preferences.setLastEpgSyncedAtMs(QDateTime::currentMSecsSinceEpoch());
}

// Runs inside the child. The changed handler is connected before initialize starts, so no ready
// change can be missed; it ignores every change until isReady, then prints "READY <wall-clock µs>
// <catalogue total>" and ends the process inside the handler.
int measure(const QString &dir)
{
    AppDatabase database(dbPath(dir), sealer(dir));
    PreferencesService preferences(prefsPath(dir));
    AppState state(database, preferences);
    QObject::connect(&state, &AppState::changed, [&] {
        if (!state.isReady())
            return;
        const qint64 ready = wallMicros();
        std::printf("READY %lld %lld\n", static_cast<long long>(ready),
                    static_cast<long long>(state.catalogCounts().total()));
        // Flushed by hand because std::_Exit skips the normal exit path and is not required to
        // empty stdio buffers, which would lose the READY line the parent parses.
        std::fflush(stdout);
        std::_Exit(0); // the measurement ends here; background work is not waited for
    });
    // initialize is started without being awaited; its progress reaches this function only through
    // the changed signal handled above while the event loop runs.
    detach(state.initialize());
    return QCoreApplication::exec();
}

int orchestrate(const QString &self)
{
    // The folder and the catalogue built in it are deleted when dir goes out of scope, after all
    // runs have finished.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        bench::skip("app_initialize_200k_ms", "no temporary folder");
        return 0;
    }
    waitForTask(buildCatalogue(dir.path()));

    QList<double> times;
    for (int run = 0; run < kRuns; ++run) {
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the child create its QGuiApplication without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        // Taken just before start, so process launch and library loading count in the time.
        // Example: started at 1,000,000 µs and a child READY at 1,120,500 µs give 120.5 ms.
        const qint64 started = wallMicros();
        child.start(self, {QStringLiteral("measure"), dir.path()});
        if (!child.waitForFinished(60000)) {
            bench::skip("app_initialize_200k_ms", "measuring process did not finish");
            return 1;
        }
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        // A run is rejected unless the line has exactly three fields, starts with READY and
        // reports 200,000 items; any rejected or unfinished run ends the whole measurement with
        // exit code 1.
        if (fields.size() != 3 || fields[0] != "READY" || fields[2].toLongLong() != kChannels) {
            bench::skip("app_initialize_200k_ms",
                        "measuring process did not become ready with the catalogue");
            return 1;
        }
        times.append((fields[1].toLongLong() - started) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    bench::report("app_initialize_200k_ms", times[times.size() / 2], "ms", "<=", 150);
    return 0;
}

} // namespace

// With exactly "measure <folder>" the program acts as the measured child; otherwise it is the
// parent, which starts its own executable as each child.
int main(int argc, char *argv[])
{
    // The measured process starts the GUI application object like the player does; the parent needs none.
    if (argc == 3 && std::string_view(argv[1]) == "measure") {
        QGuiApplication app(argc, argv);
        return measure(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    return orchestrate(QCoreApplication::applicationFilePath());
}
