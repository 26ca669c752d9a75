// The application module's entry point: everything from a started window to the first screen. The host
// (src/host) owns the process, the window and the event loop, and calls orvane_app_main once.
#include "app_database.h"
#include "app_module_entry.h"
#include "app_paths.h"
#include "app_state.h"
#include "app_state_qml.h"
#include "app_update_info.h"
#include "detached_task.h"
#include "feature_plugins.h"
#include "http_client.h"
#include "media_init.h"
#include "navigator.h"
#include "parental_lifecycle.h"
#include "playback_launcher.h"
#include "player_controller.h"
#include "poster_network.h"
#include "preferences_service.h"
#include "product_identity.h"
#ifdef ORVANE_BENCH_PROBES
#include "frame_probe.h"
#endif

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QThreadPool>

#include <cstdio>
#include <string_view>

static_assert(std::string_view(orvane::currentAppVersion) == orvane::identity::kVersion,
              "the update record's version and the product version must agree");

namespace {

// Loads the stored state, then opens the player when an address was given on the command line, once the
// root that shows pages is loaded (after the first frame; loading the state can be quicker).
QCoro::Task<void> startUp(orvane::AppState *state, std::optional<orvane::PlaybackRequest> play)
{
    co_await state->initialize();
    if (!play)
        co_return;
    co_await orvane::Navigator::instance()->rootAttached();
    co_await orvane::PlaybackLauncher::open(state, std::move(*play), state);
}

// ORVANE_PRINT_ARGUMENTS=1 prints what the module received, one "argument N <hex of the UTF-8 bytes>" line
// each: a start-up diagnostic for tests, inert otherwise.
void printArgumentsWhenAsked(const OrvaneHostContext &host)
{
    if (qEnvironmentVariableIntValue("ORVANE_PRINT_ARGUMENTS") != 1)
        return;
    std::printf("arguments %d\n", host.argc);
    for (int i = 0; i < host.argc; ++i)
        std::printf("argument %d %s\n", i, QByteArray(host.argv[i]).toHex().constData());
    std::fflush(stdout);
}

} // namespace

extern "C" Q_DECL_EXPORT int orvane_app_main(const OrvaneHostContext *host)
{
    QGuiApplication::setOrganizationName(QString::fromLatin1(orvane::identity::kCompanyName));
    QGuiApplication::setApplicationName(QString::fromLatin1(orvane::identity::kProductName));
    QGuiApplication::setApplicationVersion(orvane::AppState::appVersion());
    printArgumentsWhenAsked(*host);
    // Before anything opens the catalogue: a folder left under the former name moves to the current one.
    orvane::moveLegacyAppFolders();
    orvane::media::initializeMediaEngine();

    QStringList arguments;
    for (int i = 0; i < host->argc; ++i)
        arguments.append(QString::fromUtf8(host->argv[i]));
    QString playError;
    auto play = orvane::PlaybackLauncher::requestFromArguments(arguments, &playError);
    if (!playError.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(playError));
        return 2;
    }

    auto *app = QCoreApplication::instance();
    // One database, one preferences store and one state for the life of the process; never torn down.
    auto &database = orvane::AppDatabase::instance();
    // Quit ends whatever runs: an open player first stores its position (the one write still taken),
    // downloads are aborted (their tasks never store anything), queued parse jobs are dropped, running
    // guide parses stop at their next piece, and no other database job starts any more (the one in
    // flight commits or rolls back). The process then ends without waiting for any server.
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [&database] {
        orvane::PlayerController::closeAll();
        orvane::HttpClient::shutDown();
        QThreadPool::globalInstance()->clear();
        database.close();
    });
    auto *preferences = new orvane::PreferencesService();
    auto *state = new orvane::AppState(database, *preferences, app);
    state->setRemoteUrl(orvane::AppState::remoteUrlFromArguments(arguments));
    orvane::exposeToQml(state);

    auto *lifecycle = new orvane::ParentalLifecycle(*state, state);
    lifecycle->watchApplication();

    QQuickView *window = host->window;
    QQmlEngine *engine = window->engine();
    // Static QML modules live under qrc:/qt/qml, which Qt 6.4 does not search by default.
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    orvane::installPosterNetwork(engine);
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Orvane/App/AppContent.qml")));
    if (window->status() != QQuickView::Ready || !window->rootObject()) {
        for (const QQmlError &error : window->errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return kOrvaneAppNoView;
    }
    lifecycle->watchWindow(window);
#ifdef ORVANE_BENCH_PROBES
    // Start-up benchmark probe (benchmark builds only): inert unless ORVANE_BENCH_EXIT_AFTER is set.
    orvane::bench::watchPlayerFrames(window, state);
#endif

    // Once the window is up, libmpv loads in the background for the first player.
    auto *preload = new QObject(window);
    QObject::connect(window, &QQuickWindow::frameSwapped, preload, [preload] {
        orvane::media::preloadMediaEngine();
        preload->deleteLater();
    });

    orvane::detach(startUp(state, std::move(play)));
    return kOrvaneAppStarted;
}
