/*
 * Sets up what the test panel serves and runs the whole tour in a fixed order. preparePanel runs
 * before the app state exists: it sets credentials, a generated catalogue, a 300-channel M3U
 * playlist, a one-channel guide and the test media. run relies on each step leaving the state the
 * next one needs. The disclaimer is accepted before the sidebar is used, and the PIN created in
 * parental is the one pinCooldown asks for. Sources are added before the catalogue, browsing and
 * player steps. With TOUR_FAST set, only the source, browsing, player and update steps run, after
 * the disclaimer is accepted directly. playerScreens changes the shared PlayerTuning and resets it
 * when done.
 */
#include "tour_steps.h"

#include "app_state.h"
#include "detached_task.h"
#include "navigator.h"
#include "playback_launcher.h"
#include "playback_request.h"
#include "player_tuning.h"
#include "test_media.h"
#include "test_panel.h"

#include <QDateTime>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace orvane::tour {

namespace {

// These are given to the panel as its credentials and are also typed into the account form, so the
// two always match.
const QString kUser = QStringLiteral("demo");
const QString kPassword = QStringLiteral("demo");

QString s(const char *text)
{
    return QString::fromLatin1(text);
}

void waitIdle(Tour &tour, AppState *state)
{
    // Waits up to 30 s; a timeout is not reported.
    tour.waitFor([state] { return !state->isSyncing() && !state->isSyncingEpg(); }, 30000);
}

void firstRun(Tour &tour)
{
    tour.waitForItem(s("disclaimerScreen"));
    tour.shot(s("first-run"));
    if (tour.activate(s("languageChip"))) {
        tour.waitForItem(s("languagePicker"));
        tour.shot(s("first-run-language-picker"));
        // Escape closes the picker without choosing, so the language stays as it was.
        tour.key(Qt::Key_Escape);
    }
    tour.activate(s("continueButton"));
    tour.waitForItem(s("sidebar"));
}

void shell(Tour &tour)
{
    tour.shot(s("shell-no-playlist"));
    tour.resize(700, 800);
    tour.shot(s("shell-narrow-700"));
    // The smallest size in the tour, shown with no playlist present.
    tour.resize(480, 360);
    tour.shot(s("shell-smallest-480x360"));
    tour.resize(1280, 800);
}

void settings(Tour &tour)
{
    tour.activate(s("sidebarNav3"));
    tour.waitForItem(s("settingsList"));
    tour.shot(s("settings"));
    if (tour.activate(s("languageRow"))) {
        tour.waitForItem(s("languageSheet"));
        tour.shot(s("settings-language-sheet"));
        tour.key(Qt::Key_Escape);
    }
    if (tour.activate(s("playerRow"))) {
        tour.waitForItem(s("playerPrefsSheet"));
        tour.shot(s("settings-player-sheet"));
        tour.key(Qt::Key_Escape);
    }
    if (tour.activate(s("legalRow"))) {
        tour.waitForItem(s("disclaimerScreen"));
        tour.shot(s("legal-notice"));
        // Escape leaves the legal notice and returns to settings.
        tour.key(Qt::Key_Escape);
    }
    tour.resize(480, 600);
    tour.shot(s("settings-narrow"));
    tour.resize(1280, 800);
}

void enterPin(Tour &tour, const QString &digits)
{
    for (const QChar digit : digits) {
        // Each keypad button is named "key_" plus its digit, so "1234" visits key_1 to key_4.
        // Focus moves there with up to 14 Tabs and Return presses the button.
        tour.focusBy(QStringLiteral("key_") + digit, Qt::Key_Tab, 14);
        tour.key(Qt::Key_Return);
    }
    // This pause happens once per call, after the last digit.
    tour.pause(400); // the dialog checks the entry after a short pause
}

void parental(Tour &tour)
{
    tour.activate(s("parentalRow"));
    tour.waitForItem(s("parentalSettingsScreen"));
    tour.shot(s("parental-no-pin"));
    if (tour.activate(s("createPinButton"))) {
        tour.waitForItem(s("pinDialog"));
        tour.shot(s("pin-create"));
        // The same digits are entered twice, once to create the PIN and once to confirm it;
        // statusCard shows that a PIN is now set.
        enterPin(tour, s("1234"));
        tour.shot(s("pin-confirm"));
        enterPin(tour, s("1234"));
        tour.waitFor([&] { return tour.find(s("statusCard")) != nullptr; });
        tour.shot(s("parental-with-pin"));
    }
    // Escape leaves the parental screen whether or not a PIN was created.
    tour.key(Qt::Key_Escape);
}

void sources(Tour &tour, Context &context)
{
    tour.activate(s("sourcesRow"));
    tour.waitForItem(s("emptyCard"));
    tour.shot(s("sources-empty"));
    tour.activate(s("emptyAddButton"));
    tour.waitForItem(s("m3uOption"));
    tour.shot(s("add-source-sheet"));
    tour.activate(s("m3uOption"));
    tour.waitForItem(s("urlForm"));
    tour.shot(s("add-m3u-url"));
    // Saving the empty form first captures the validation error.
    tour.activate(s("saveUrlButton"));
    tour.shot(s("add-m3u-url-invalid"));
    tour.fill(s("urlNameField"), s("Living Room"));
    // The address gets two leading spaces and a trailing tab. type() sends the tab as text with
    // Key_unknown.
    tour.fill(s("urlField"), s("  ") + context.panel.baseUrl().toString() + s("/playlist.m3u\t"));
    if (tour.activate(s("fileTab"))) {
        tour.waitForItem(s("fileForm"));
        tour.shot(s("add-m3u-file"));
        // Backtab returns to the URL tab, so the filled URL form is the one saved.
        tour.activate(s("urlTab"), Qt::Key_Backtab);
    }
    tour.activate(s("saveUrlButton"));
    tour.waitForItem(s("sourceRows"));
    // The picture is taken as soon as the row appears, while the first sync may still be running;
    // the idle wait follows.
    tour.shot(s("sources-one-syncing"));
    waitIdle(tour, context.state);

    tour.activate(s("addSourceButton"), Qt::Key_Backtab);
    tour.waitForItem(s("xtreamOption"));
    tour.activate(s("xtreamOption"));
    tour.waitForItem(s("serverField"));
    tour.shot(s("add-xtream"));
    tour.fill(s("nameField"), s("Panel"));
    tour.fill(s("serverField"), context.panel.baseUrl().toString());
    tour.fill(s("usernameField"), kUser);
    // A wrong password first, so the error box can be captured before the right one is entered.
    tour.fill(s("passwordField"), s("wrong"));
    tour.activate(s("passwordEye"));
    tour.activate(s("verifyButton"));
    tour.waitForItem(s("errorBox"));
    tour.shot(s("add-xtream-wrong-password"));
    tour.fill(s("passwordField"), kPassword);
    tour.activate(s("verifyButton"), Qt::Key_Backtab);
    tour.waitForItem(s("sourceRows"));
    waitIdle(tour, context.state);
    tour.shot(s("sources-two"));
    // Escape dismisses the delete dialog, so both sources stay for the later steps.
    if (tour.activate(s("deleteButton"))) {
        tour.waitForItem(s("deleteDialog"));
        tour.shot(s("sources-delete-confirm"));
        tour.key(Qt::Key_Escape);
    }
    tour.resize(480, 700);
    tour.shot(s("sources-narrow"));
    tour.resize(1280, 800);
    // This last Escape leaves the sources screen.
    tour.key(Qt::Key_Escape);
}

void catalogue(Tour &tour)
{
    tour.activate(s("sidebarNav0"), Qt::Key_Backtab);
    tour.shot(s("shell-live-with-playlist"));
    tour.activate(s("sidebarNav1"));
    tour.shot(s("shell-movies-with-playlist"));
    tour.resize(700, 800);
    tour.shot(s("shell-narrow-with-playlist"));
    tour.resize(1280, 800);
}

void pinCooldown(Tour &tour, AppState *state)
{
    // Locking makes the parental row ask for the PIN created in parental(). Five entries of 9999
    // never match 1234.
    state->lockParentalSession();
    tour.activate(s("sidebarNav3"));
    tour.activate(s("parentalRow"));
    tour.waitForItem(s("pinDialog"));
    tour.shot(s("pin-verify"));
    for (int attempt = 0; attempt < 5; ++attempt)
        enterPin(tour, s("9999"));
    tour.shot(s("pin-cooldown"));
    tour.key(Qt::Key_Escape);
}

QByteArray guideStamp(qint64 ms)
{
    // Same format as stamp in tour_browse.cpp: "yyyyMMddHHmmss +0000" in UTC.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(s("yyyyMMddHHmmss")).toLatin1() + " +0000";
}

// A guide for one channel around the present: the programme on now, half way through, and the next one.
QByteArray guideAroundNow()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 hour = 3600 * 1000;
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    const char *titles[] = {"Morning Headlines", "World Report", "Evening Magazine"};
    for (int i = 0; i < 3; ++i) {
        // i=0 runs from now-1.5 h to now-0.5 h, i=1 from now-0.5 h to now+0.5 h (on now, half way
        // through), and i=2 from now+0.5 h to now+1.5 h.
        const qint64 start = now - hour / 2 + (i - 1) * hour;
        xml += "<programme start=\"" + guideStamp(start) + "\" stop=\"" + guideStamp(start + hour) +
               "\" channel=\"tour.news\"><title>" + titles[i] + "</title></programme>\n";
    }
    return xml + "</tv>\n";
}

QObject *player(Tour &tour)
{
    QObject *page = tour.find(s("playerScreen"));
    // The controller is read from the player page's "player" property and is null while that page
    // is absent.
    return page ? page->property("player").value<QObject *>() : nullptr;
}

// Opens the player as a screen does and waits for its stream (or its error overlay).
bool openPlayer(Tour &tour, Context &context, const PlaybackRequest &request, bool expectError = false)
{
    detach(PlaybackLauncher::open(context.state, request, context.state));
    if (!tour.waitForItem(s("playerScreen")))
        return false;
    const bool ready = tour.waitFor(
        [&] {
            QObject *controller = player(tour);
            // In normal mode the player is ready once buffering stops; in error mode it is ready
            // once hasError is set.
            return controller && (expectError ? controller->property("hasError").toBool()
                                              : !controller->property("isBuffering").toBool());
        },
        30000);
    // A timeout is recorded as a failure, and the false return makes the caller skip its pictures.
    if (!ready)
        tour.fail(expectError ? s("the player showed no error") : s("the player did not start"));
    return ready;
}

void closePlayer(Tour &tour)
{
    Navigator::instance()->back(true);
    tour.waitFor([&] { return tour.find(s("playerScreen")) == nullptr; });
}

void sheet(Tour &tour, const QString &pill, const QString &sheetName, const QString &shotName)
{
    if (!tour.activate(pill))
        return;
    if (tour.waitForItem(sheetName))
        tour.shot(shotName);
    // Escape is pressed even when the sheet never appeared, once the pill itself was activated.
    tour.key(Qt::Key_Escape);
    tour.pause(300);
}

void playerScreens(Tour &tour, Context &context)
{
    PlayerTuning &tuning = PlayerTuning::current();
    // The picture on screen, no sound; the short test stream loops.
    tuning.engineOptions.append({s("ao"), s("null")});
    tuning.engineOptions.append({s("loop-file"), s("inf")});
    tuning.configOverrides = {{s("hwdec"), s("no")}};
    tuning.hudHideMs = 30000; // the HUD stays while the pictures are taken
    const QString media = context.panel.baseUrl().toString() + s("/media/");

    // Eight channels all play the same test stream. Only the first has a guide id, and tour.news
    // matches the channel in guideAroundNow.
    QList<ChannelItem> channels;
    const char *names[] = {"News 24",         "Sports Arena", "Movie Classics", "Kids Planet",
                           "Documentary One", "Music Hits",   "Weather Now",    "Cooking Channel"};
    for (int i = 0; i < 8; ++i) {
        ChannelItem channel;
        channel.sourceId = context.state->activeSourceId().value_or(QString());
        channel.streamId = QString::number(i + 1);
        channel.name = QString::fromLatin1(names[i]);
        channel.streamUrl = media + s("test.ts");
        if (i == 0)
            channel.epgChannelId = s("tour.news");
        channels.append(channel);
    }

    // Live channel with its guide: the HUD, the channel panel and the aspect sheet.
    if (openPlayer(tour, context, PlaybackRequest::forChannel(channels[0], channels))) {
        tour.pause(800);
        tour.shot(s("player-live-hud"));
        tour.resize(480, 360);
        tour.shot(s("player-live-smallest-480x360"));
        tour.resize(1280, 800);
        tour.key(Qt::Key_Escape); // hides the HUD
        tour.key(Qt::Key_Left);   // opens the channel panel
        tour.waitForItem(s("channelPanel"));
        tour.shot(s("player-channel-panel"));
        tour.key(Qt::Key_Escape);
        tour.key(Qt::Key_Return); // shows the HUD with play/pause focused
        sheet(tour, s("aspectPill"), s("aspectSheet"), s("player-aspect-sheet"));
        closePlayer(tour);
    }

    // Movie: the progress row and the speed, audio and subtitle sheets; then the lock.
    PlaybackRequest movie;
    movie.sourceId = context.state->activeSourceId().value_or(QString());
    movie.kind = CatalogKind::movie;
    movie.itemId = s("tour-movie");
    movie.title = s("The Long Voyage Home");
    movie.subtitle = QStringLiteral("2021 · Drama");
    movie.streamUrl = media + s("tracks.mkv");
    if (openPlayer(tour, context, movie)) {
        tour.pause(800);
        tour.key(Qt::Key_Down); // focuses play/pause
        tour.shot(s("player-movie-hud"));
        tour.resize(480, 360);
        tour.shot(s("player-movie-smallest-480x360"));
        tour.resize(1280, 800);
        sheet(tour, s("speedPill"), s("speedSheet"), s("player-speed-sheet"));
        sheet(tour, s("audioPill"), s("audioSheet"), s("player-audio-sheet"));
        sheet(tour, s("subtitlesPill"), s("subtitleSheet"), s("player-subtitle-sheet"));
        if (tour.activate(s("lockPill"))) {
            tour.key(Qt::Key_Return); // shows the Unlock button, focused
            tour.waitForItem(s("unlockButton"));
            tour.shot(s("player-locked"));
        }
        closePlayer(tour);
    }

    // A channel whose address answers 404: the fallback runs out fast and the error overlay shows.
    tuning.watchdogMs = 1000;
    tuning.retryPauseMs = 200;
    ChannelItem broken = channels[2];
    broken.streamUrl = media + s("missing.ts");
    // The list holds only the broken channel, and the wait looks for an error instead of playback.
    if (openPlayer(tour, context, PlaybackRequest::forChannel(broken, {broken}), true)) {
        tour.pause(300);
        tour.shot(s("player-error"));
        closePlayer(tour);
    }
    // Resetting to a default-built PlayerTuning also removes the engine options appended above.
    tuning = PlayerTuning();
}

} // namespace

void preparePanel(Context &context)
{
    context.panel.setCredentials(kUser, kPassword);
    // Posters are served by the panel itself, so the grids load pictures from the loopback server.
    context.panel.generateCatalog(3, 120, 200, 40, 12, testing::TestPanel::Pictures::FromPanel);
    QByteArray playlist = "#EXTM3U\n";
    // Channel i gets tvg-id "c<i>" and group i % 7. For example channel 7 lands in Group 0 and
    // channel 8 in Group 1.
    for (int i = 1; i <= 300; ++i)
        playlist += QStringLiteral("#EXTINF:-1 tvg-id=\"c%1\" group-title=\"Group %2\",Channel %1\n"
                                   "http://127.0.0.1:9/live/%1.ts\n")
                        .arg(i)
                        .arg(i % 7)
                        .toUtf8();
    context.panel.setBody(QStringLiteral("/playlist.m3u"), playlist, "audio/x-mpegurl");
    // This guide covers the one player test channel; browsing later replaces it with a guide for
    // the active playlist.
    context.panel.setGuide(guideAroundNow());
    const testing::TestMedia &media = testing::testMedia();
    // A media error is only reported; the bodies are set anyway, whatever the media holds.
    if (!media.error.isEmpty())
        std::fprintf(stderr, "tour: no test media: %s\n", qPrintable(media.error));
    context.panel.setBody(QStringLiteral("/media/test.ts"), media.ts, "video/mp2t");
    context.panel.setBody(QStringLiteral("/media/tracks.mkv"), media.tracksMkv, "video/x-matroska");
}

void run(Tour &tour, Context &context)
{
    // The fast path leaves out the first-run, shell, settings, parental, catalogue and cooldown
    // pictures.
    if (qEnvironmentVariableIsSet("TOUR_FAST")) {
        detach(context.state->initialize());
        tour.waitFor([&] { return context.state->isReady(); });
        detach(context.state->acceptDisclaimer());
        tour.waitForItem(s("sidebar"));
        tour.activate(s("sidebarNav3"));
        sources(tour, context);
        browsing(tour, context);
        playerScreens(tour, context);
        updatePrompt(tour, context);
        return;
    }
    // The splash is captured before initialize() starts.
    tour.shot(s("splash"));
    detach(context.state->initialize());
    tour.waitFor([&] { return context.state->isReady(); });
    firstRun(tour);
    shell(tour);
    settings(tour);
    parental(tour);
    sources(tour, context);
    catalogue(tour);
    browsing(tour, context);
    playerScreens(tour, context);
    updatePrompt(tour, context);
    // Runs last because it locks the parental session and uses up the PIN attempts.
    pinCooldown(tour, context.state);
}

} // namespace orvane::tour
