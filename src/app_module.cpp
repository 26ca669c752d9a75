#include "app_database.h"
#include "app_state.h"
#include "app_state_qml.h"
#include "detached_task.h"
#include "feature_plugins.h"
#include "frame_probe.h"
#include "http_client.h"
#include "media_init.h"
#include "parental_lifecycle.h"
#include "playback_launcher.h"
#include "poster_network.h"
#include "preferences_service.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// How long quit waits for jobs on the shared pool after the database has closed.
constexpr int kPoolGraceMs = 200;

#ifdef Q_OS_UNIX
int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT (session end, Ctrl+C) quit like closing the window, through the same clean path.
// Installed first thing: a signal that comes while the application starts up waits in the pipe until the
// event loop runs, instead of killing the process.
void catchQuitSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void quitOnSignals(QCoreApplication &app)
{
    if (g_signalPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
}
#endif

// Loads the stored state, then opens the player when an address was given on the command line.
QCoro::Task<void> startUp(orvane::AppState *state, std::optional<orvane::PlaybackRequest> play)
{
    co_await state->initialize();
    if (play)
        co_await orvane::PlaybackLauncher::open(state, std::move(*play), state);
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    catchQuitSignals();
#endif
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Orvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Orvane Player"));
    QGuiApplication::setApplicationVersion(orvane::AppState::appVersion());
    orvane::media::initializeMediaEngine();

    QString playError;
    auto play = orvane::PlaybackLauncher::requestFromArguments(QCoreApplication::arguments(), &playError);
    if (!playError.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(playError));
        return 2;
    }

    // One database, one preferences store and one state for the life of the process; never torn down.
    auto &database = orvane::AppDatabase::instance();
    // Quit ends whatever runs: downloads are aborted (their tasks never store anything), queued parse jobs
    // are dropped, running guide parses stop at their next piece, and no database job starts any more (the
    // one in flight commits or rolls back). The process then ends without waiting for any server.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&database] {
        orvane::HttpClient::shutDown();
        QThreadPool::globalInstance()->clear();
        database.close();
    });
#ifdef Q_OS_UNIX
    quitOnSignals(app);
#endif
    auto *preferences = new orvane::PreferencesService();
    auto *state = new orvane::AppState(database, *preferences, &app);
    state->setRemoteUrl(orvane::AppState::remoteUrlFromArguments(QCoreApplication::arguments()));
    orvane::exposeToQml(state);

    auto *lifecycle = new orvane::ParentalLifecycle(*state, state);
    lifecycle->watchApplication();

    QQmlApplicationEngine engine;
    // Static QML modules live under qrc:/qt/qml, which Qt 6.4 does not search by default.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    orvane::installPosterNetwork(&engine);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Orvane/App/Main.qml")));
    for (QObject *root : engine.rootObjects())
        lifecycle->watchWindow(qobject_cast<QWindow *>(root));
    // Start-up benchmark probe: inert unless ORVANE_BENCH_EXIT_AFTER is set.
    orvane::bench::watchPlayerFrames(qobject_cast<QQuickWindow *>(engine.rootObjects().value(0)), state);

    orvane::detach(startUp(state, std::move(play)));
    const int status = app.exec();
    // A job still running on the shared pool (a large playlist parse has no stop point) would hold the
    // application object's destructor until it ends, and nothing waits for its result any more: the database
    // took no job since quit, and preferences are written as they change. End without it.
    if (!QThreadPool::globalInstance()->waitForDone(kPoolGraceMs)) {
        qWarning("Quit: background work still running is abandoned");
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
