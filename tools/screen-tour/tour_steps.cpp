#include "tour_steps.h"

#include "app_state.h"
#include "detached_task.h"
#include "test_panel.h"

#include <QQuickItem>

namespace orvane::tour {

namespace {

const QString kUser = QStringLiteral("demo");
const QString kPassword = QStringLiteral("demo");

QString s(const char *text)
{
    return QString::fromLatin1(text);
}

void waitIdle(Tour &tour, AppState *state)
{
    tour.waitFor([state] { return !state->isSyncing() && !state->isSyncingEpg(); }, 30000);
}

void firstRun(Tour &tour)
{
    tour.waitForItem(s("disclaimerScreen"));
    tour.shot(s("first-run"));
    if (tour.activate(s("languageChip"))) {
        tour.waitForItem(s("languagePicker"));
        tour.shot(s("first-run-language-picker"));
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
        tour.key(Qt::Key_Escape);
    }
    tour.resize(480, 600);
    tour.shot(s("settings-narrow"));
    tour.resize(1280, 800);
}

void enterPin(Tour &tour, const QString &digits)
{
    for (const QChar digit : digits) {
        tour.focusBy(QStringLiteral("key_") + digit, Qt::Key_Tab, 14);
        tour.key(Qt::Key_Return);
    }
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
        enterPin(tour, s("1234"));
        tour.shot(s("pin-confirm"));
        enterPin(tour, s("1234"));
        tour.waitFor([&] { return tour.find(s("statusCard")) != nullptr; });
        tour.shot(s("parental-with-pin"));
    }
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
    tour.activate(s("saveUrlButton"));
    tour.shot(s("add-m3u-url-invalid"));
    tour.fill(s("urlNameField"), s("Living Room"));
    tour.fill(s("urlField"), s("  ") + context.panel.baseUrl().toString() + s("/playlist.m3u\t"));
    if (tour.activate(s("fileTab"))) {
        tour.waitForItem(s("fileForm"));
        tour.shot(s("add-m3u-file"));
        tour.activate(s("urlTab"), Qt::Key_Backtab);
    }
    tour.activate(s("saveUrlButton"));
    tour.waitForItem(s("sourceRows"));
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
    if (tour.activate(s("deleteButton"))) {
        tour.waitForItem(s("deleteDialog"));
        tour.shot(s("sources-delete-confirm"));
        tour.key(Qt::Key_Escape);
    }
    tour.resize(480, 700);
    tour.shot(s("sources-narrow"));
    tour.resize(1280, 800);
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

} // namespace

void preparePanel(Context &context)
{
    context.panel.setCredentials(kUser, kPassword);
    context.panel.generateCatalog(3, 120, 200, 40, 12);
    QByteArray playlist = "#EXTM3U\n";
    for (int i = 1; i <= 300; ++i)
        playlist += QStringLiteral("#EXTINF:-1 tvg-id=\"c%1\" group-title=\"Group %2\",Channel %1\n"
                                   "http://127.0.0.1:9/live/%1.ts\n")
                        .arg(i)
                        .arg(i % 7)
                        .toUtf8();
    context.panel.setBody(QStringLiteral("/playlist.m3u"), playlist, "audio/x-mpegurl");
}

void run(Tour &tour, Context &context)
{
    if (qEnvironmentVariableIsSet("TOUR_FAST")) {
        detach(context.state->initialize());
        tour.waitFor([&] { return context.state->isReady(); });
        detach(context.state->acceptDisclaimer());
        tour.waitForItem(s("sidebar"));
        tour.activate(s("sidebarNav3"));
        sources(tour, context);
        return;
    }
    tour.shot(s("splash"));
    detach(context.state->initialize());
    tour.waitFor([&] { return context.state->isReady(); });
    firstRun(tour);
    shell(tour);
    settings(tour);
    parental(tour);
    sources(tour, context);
    catalogue(tour);
    pinCooldown(tour, context.state);
}

} // namespace orvane::tour
