// Toggling one category lock on the parental page with 800 categories: the real state and database, the
// real page in a window. Each round flips one switch through the page's controller and
// ends when the switch shows the stored state, the page's reload has ended and the next frame is on screen.
// Run under a display (bench/parental/run uses Xvfb).
#include "app_database.h"
#include "app_state.h"
#include "app_state_qml.h"
#include "bench_report.h"
#include "detached_task.h"
#include "feature_plugins.h"
#include "parental_gate.h"
#include "parental_settings_controller.h"
#include "poster_network.h"
#include "preferences_service.h"
#include "secret_sealer.h"
#include "wait_for.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using namespace orvane;

namespace {

constexpr int kCategories = 800;
constexpr int kRounds = 11;
constexpr int kTimeoutMs = 120000;
constexpr char kName[] = "parental_page_800_toggle_lock_ms";

// A playlist with `kCategories` live categories of one channel each, synchronised just now, so that start-up
// downloads nothing.
void storePlaylist(AppDatabase &database)
{
    MediaSource source;
    source.id = QStringLiteral("bench-parental");
    source.name = QStringLiteral("Bench");
    source.type = SourceType::m3uUrl;
    source.createdAt = QDateTime::currentDateTime();
    source.m3uUrl = QStringLiteral("http://127.0.0.1:9/bench.m3u");
    ParsedCatalogBundle bundle;
    bundle.hasLive = true;
    for (int i = 0; i < kCategories; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        bundle.categories.append(
            {source.id, id, CatalogKind::live, QStringLiteral("Category %1").arg(i, 3, 10, QChar(u'0')), i});
        ChannelItem channel;
        channel.sourceId = source.id;
        channel.streamId = QString::number(i);
        channel.categoryId = id;
        channel.name = QStringLiteral("Channel %1").arg(i);
        channel.streamUrl = QStringLiteral("http://127.0.0.1:9/live/%1.ts").arg(i);
        bundle.channels.append(channel);
    }
    database.upsertSource(source).waitForFinished();
    database.replaceCatalogForSource(source.id, bundle).waitForFinished();
    database.updateSourceLastSynced(source.id, QDateTime::currentDateTime()).waitForFinished();
}

// Runs the event loop until `done` holds, checking after every event batch; false when the time ran out.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Searches the visual tree: the rows a Repeater creates have no QObject parent.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    if (!home.isValid()) {
        bench::skip(kName, "no temporary folder");
        return 0;
    }
    bench::useHome(home.path().toStdString());
    qunsetenv("ORVANE_REMOTE_URL");
    QGuiApplication app(argc, argv);

    const QString dir = home.path();
    AppDatabase database(dir + QStringLiteral("/orvane_player.db"),
                         std::make_shared<SecretSealer>(dir + QStringLiteral("/key")));
    storePlaylist(database);
    PreferencesService preferences(dir + QStringLiteral("/prefs.ini"));
    AppState state(database, preferences);
    exposeToQml(&state);
    detach(state.initialize());
    if (!runUntil([&] { return state.isReady(); }, kTimeoutMs)) {
        bench::skip(kName, "the state did not load");
        return 1;
    }

    // Locks count only with a PIN; the unlocked session opens the page without asking for it.
    orvane::waitForTask(state.setPin(QStringLiteral("2580")));
    state.unlockParentalSession();
    // The page alone in a window: the browsing screens of the shell reload on every revision too, and their
    // queries would queue the lock's write behind them.
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    installPosterNetwork(&engine);
    engine.loadData("import QtQuick\n"
                    "import Orvane.Parental\n"
                    "Window { width: 1280; height: 800; visible: true\n"
                    "    ParentalSettingsScreen { objectName: \"page\"; anchors.fill: parent } }\n");
    auto *window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects()[0]);
    if (!window) {
        bench::skip(kName, "the window did not load");
        return 1;
    }
    QQuickItem *screen = findItem(window->contentItem(), QStringLiteral("page"));
    ParentalSettingsController *page = nullptr;
    const QString target = QStringLiteral("c%1").arg(kCategories / 2);
    QQuickItem *lockSwitch = nullptr;
    const bool shown = runUntil(
        [&] {
            page = screen
                       ? screen->findChild<ParentalSettingsController *>(QStringLiteral("parentalController"))
                       : nullptr;
            if (!page || page->loadingCategories() || page->categoryCount() != kCategories)
                return false;
            lockSwitch =
                findItem(findItem(screen, QStringLiteral("lockRow_") + target), QStringLiteral("lockSwitch"));
            return lockSwitch != nullptr;
        },
        kTimeoutMs);
    if (!shown) {
        bench::skip(kName, "the page did not show its categories");
        return 1;
    }
    bench::pump(500);

    bool frameSwapped = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] { frameSwapped = true; });
    QList<double> times;
    for (int round = 0; round < kRounds; ++round) {
        const bool locked = !lockSwitch->property("checked").toBool();
        const int revision = state.catalogRevision();
        QElapsedTimer clock;
        clock.start();
        page->setCategoryLocked(target, locked);
        const bool settled = runUntil(
            [&] {
                return state.catalogRevision() > revision && !page->loadingCategories() &&
                       lockSwitch->property("checked").toBool() == locked;
            },
            kTimeoutMs);
        frameSwapped = false;
        window->update();
        const bool drawn = settled && runUntil([&] { return frameSwapped; }, kTimeoutMs);
        if (!drawn) {
            bench::skip(kName, "the switch did not follow the stored lock");
            return 1;
        }
        times.append(double(clock.nsecsElapsed()) / 1e6);
        bench::pump(50);
    }
    // A toggle should answer within a frame or two of the database write, whatever the number of rows.
    const bool pass = bench::report(kName, bench::median(times), "ms", "<=", 50);
    std::fflush(stdout);
    std::_Exit(pass ? 0 : 1); // the engine's teardown is not measured
}
