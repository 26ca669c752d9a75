// First frame from a cold page: the real root window (state, shell, navigator), the player page pushed by
// the launcher, the picture drawn through the video item (OpenGL under Xvfb). Timed from the launcher's
// call to libmpv's first frame, against a plain libmpv client's start to its first frame (which draws
// nowhere: vo=null, so the page also pays for its window, its QML and its render context). Run under a
// display (bench/player/run uses Xvfb).
#include "app_database.h"
#include "app_state.h"
#include "app_state_qml.h"
#include "bench_player_zap_bare.h"
#include "bench_report.h"
#include "detached_task.h"
#include "feature_plugins.h"
#include "media_init.h"
#include "navigator.h"
#include "playback_launcher.h"
#include "player_controller.h"
#include "poster_network.h"
#include "preferences_service.h"
#include "secret_sealer.h"
#include "test_media.h"
#include "test_panel.h"
#include "wait_for.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orvane;

namespace {

using bench::pump;
using bench::waitFor;

// The loop below runs kRuns + 1 times and drops run 0, so at most kRuns samples remain.
constexpr int kRuns = 10;

// Returns the upper middle for even counts, so with 10 samples it returns index 5. An empty vector
// gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    if (!home.isValid()) {
        bench::skip("player_page_first_frame_ratio", "no temporary folder");
        return 0;
    }
    bench::useHome(home.path().toStdString());
    qunsetenv("ORVANE_REMOTE_URL");
    QGuiApplication app(argc, argv);
    media::initializeMediaEngine();
    const testing::TestMedia &media = testing::testMedia();
    if (!media.error.isEmpty()) {
        bench::skip("player_page_first_frame_ratio", "ffmpeg made no test media");
        return 0;
    }
    testing::TestPanel panel;
    if (!panel.start()) {
        bench::skip("player_page_first_frame_ratio", "the test panel did not start");
        return 0;
    }
    panel.setBody(QStringLiteral("/live/bench/pw/1.ts"), media.ts, "video/mp2t");
    const QString url = panel.baseUrl().toString() + QStringLiteral("/live/bench/pw/1.ts");

    // Sets the shared player tuning to libmpv video output, null audio and no hardware decoding
    // before any player page exists.
    PlayerTuning &tuning = PlayerTuning::current();
    tuning.engineOptions = {{QStringLiteral("vo"), QStringLiteral("libmpv")},
                            {QStringLiteral("ao"), QStringLiteral("null")}};
    tuning.configOverrides = {{QStringLiteral("hwdec"), QStringLiteral("no")}};

    const QString dir = home.path();
    AppDatabase database(dir + QStringLiteral("/orvane_player.db"),
                         std::make_shared<SecretSealer>(dir + QStringLiteral("/key")));
    PreferencesService preferences(dir + QStringLiteral("/prefs.ini"));
    {
        PreferencesService writer(dir + QStringLiteral("/prefs.ini"));
        waitForTask(writer.init());
        waitForTask(writer.setDisclaimerAccepted());
    }
    AppState state(database, preferences);
    exposeToQml(&state);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    installPosterNetwork(&engine); // the cache lands in the temporary home
    // The root window is loaded before initialize() so that the real shell follows the state as it
    // becomes ready.
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Orvane/App/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        bench::skip("player_page_first_frame_ratio", "the root window did not load");
        return 1;
    }
    detach(state.initialize());
    // Waits up to 30 seconds for the root screen to reach Shell, then pumps events for a second
    // before timing starts.
    if (!waitFor([&] { return state.rootScreen() == AppState::RootScreen::Shell; }, 30000)) {
        bench::skip("player_page_first_frame_ratio", "the shell never showed");
        return 1;
    }
    pump(1000);

    ChannelItem channel;
    channel.sourceId = QStringLiteral("bench");
    channel.streamId = QStringLiteral("1");
    channel.name = QStringLiteral("Bench");
    channel.streamUrl = url;
    // Builds a request for this one channel, whose channel list holds only the channel itself.
    const PlaybackRequest request = PlaybackRequest::forChannel(channel, {channel});

    const bench::bare::Config bareConfig = bench::bare::playerConfig(PlayerController::kUserAgents[0]);

    std::vector<double> page, bare;
    // Uses <= on purpose, so run 0 serves as the discarded warm-up.
    for (int run = 0; run <= kRuns; ++run) {
        QElapsedTimer clock;
        bool framed = false;
        double ms = -1;
        clock.start();
        // The clock starts before the launcher call, so the page time includes pushing the page,
        // building its QML and its render context.
        detach(PlaybackLauncher::open(&state, request, &state));
        // The top page is read right after open() returns, and if no PlayerController is found
        // there the bench stops.
        QQuickItem *top = Navigator::instance()->topPage();
        auto *player = top ? top->findChild<PlayerController *>() : nullptr;
        if (!player) {
            bench::skip("player_page_first_frame_ratio", "the player page did not open");
            return 1;
        }
        // framed keeps only the first firstFrame of each run. The connection uses player as its
        // context, so it is dropped when that page is destroyed.
        QObject::connect(player, &PlayerController::firstFrame, player, [&] {
            if (!framed)
                ms = double(clock.nsecsElapsed()) / 1e6;
            framed = true;
        });
        if (!waitFor([&] { return framed; }, 15000)) {
            bench::skip("player_page_first_frame_ratio", "the page showed no first frame");
            return 1;
        }
        pump(300);
        // Pops the page and waits for an empty stack, so the next run starts from a cold page.
        Navigator::instance()->back(true);
        waitFor([] { return Navigator::instance()->depth() == 0; }, 5000);
        pump(500);
        // Runs the bare libmpv client with the page closed so the two do not compete. A result of
        // zero or less drops both samples of the run, which keeps the lists paired.
        const double b = bench::bare::coldFirstFrameMs(bareConfig, url.toStdString());
        pump(300);
        // The first of each loads libraries and shaders.
        if (run > 0 && b > 0) {
            page.push_back(ms);
            bare.push_back(b);
        }
    }
    std::printf("INFO cold page to first frame: median %.1f ms (bare libmpv start to first frame %.1f ms)\n",
                median(page), median(bare));
    bench::report("player_page_first_frame_ms", median(page), "ms", "<=", 500);
    // The page's median may be at most 1.3 times the bare client's median.
    bench::report("player_page_first_frame_ratio", median(page) / median(bare), "x", "<=", 1.3);
    // Returns 0 whatever the reports say.
    return 0;
}
