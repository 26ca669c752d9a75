/*
 * Integration tests for how AppState starts up: choosing the language, which root screen shows,
 * which playlist becomes active, the parental PIN with its cool-down and legacy hash upgrade,
 * category locks, locking the session when the window goes away, the friendly error text, and
 * failures opening the database. Each test builds its own AppStateFixture. Most follow the same
 * order: set the system locale, stored prefs, stored sources or panel replies; call restart() to
 * rebuild the state over the same stored data; then call initialize() and check state, prefs and
 * the database. Calling restart() and then initialize() acts as a relaunch, so values that must
 * persist are checked after it. The fixture's clock is moved by hand to step through rules that
 * depend on time.
 */
#include "app_localizations.h"
#include "app_state_fixture.h"
#include "wait_for.h"

#include "parental_lifecycle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWindow>

#include <unistd.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Builds a category of source "a" with the given id and name, live unless another kind is given,
// and passes the trailing 0 as is. The same id can appear under two kinds, which is why locks are
// keyed by kind and id, as "live:3" shows below.
MediaCategory category(const QString &id, const QString &name, CatalogKind kind = CatalogKind::live)
{
    return {QStringLiteral("a"), id, kind, name, 0};
}

} // namespace

class TestAppStateStartup : public QObject
{
    Q_OBJECT
  private slots:
    void languageResolution_data();
    void languageResolution();
    void rootScreenFollowsReadinessAndDisclaimer();
    void firstPlaylistBecomesActiveAndNoSourcesSyncNothing();
    void fiveWrongPinsStartCooldownThatSurvivesRestart();
    void legacyHashIsUpgradedOnCorrectPin();
    void categoryLocksFollowPinAndSession();
    void minimisingOrHidingLocksTheSession();
    void friendlyError_data();
    void friendlyError();
    void corruptDatabaseKeepsSplashAndShowsWhy();
    void unwritableDataFolderSaysSo_data();
    void unwritableDataFolderSaysSo();
};

// Each row covers one rule. An unsupported stored code ("pt") falls back to a supported system
// language. An empty store takes the system language. An unsupported system language (Japanese)
// falls back to English. A stored supported code beats the system one.
void TestAppStateStartup::languageResolution_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unsupported stored, French system") << "pt"
                                                       << "fr_FR"
                                                       << "fr";
    QTest::newRow("nothing stored, German system") << ""
                                                   << "de_DE"
                                                   << "de";
    QTest::newRow("nothing stored, Japanese system") << ""
                                                     << "ja_JP"
                                                     << "en";
    QTest::newRow("stored wins over system") << "tr"
                                             << "de_DE"
                                             << "tr";
    QTest::newRow("stored Arabic") << "ar"
                                   << "en_US"
                                   << "ar";
}

void TestAppStateStartup::languageResolution()
{
    QFETCH(QString, stored);
    QFETCH(QString, system);
    QFETCH(QString, expected);
    AppStateFixture f;
    f.systemLocale = QLocale(system);
    // An empty value means nothing is stored. preparedPrefs() writes the code before restart()
    // rebuilds the state that reads it.
    if (!stored.isEmpty())
        waitForTask(f.preparedPrefs().setLocaleCode(stored));
    f.restart();
    f.initialize();
    QCOMPARE(f.state->localeCode(), expected);
    // The choice made from the system is not written back.
    QCOMPARE(f.prefs->localeCode().value_or(QString()), stored);
}

void TestAppStateStartup::rootScreenFollowsReadinessAndDisclaimer()
{
    AppStateFixture f;
    QCOMPARE(f.state->rootScreen(), AppState::RootScreen::Splash);
    QList<AppState::RootScreen> screens; // at each notification
    // Records the root screen at each change notification, so the test can prove Splash is never
    // announced while initialize() runs.
    QObject::connect(f.state.get(), &AppState::changed, f.state.get(),
                     [&] { screens.append(f.state->rootScreen()); });
    f.initialize();
    // The first notification is the readiness; the post-launch refresh announces itself afterwards.
    QVERIFY(!screens.isEmpty());
    QVERIFY(!screens.contains(AppState::RootScreen::Splash));
    QCOMPARE(f.state->rootScreen(), AppState::RootScreen::Disclaimer);
    // Accepting the disclaimer is stored, so after the relaunch below initialize() goes straight
    // to Shell.
    waitForTask(f.state->acceptDisclaimer());
    QCOMPARE(f.state->rootScreen(), AppState::RootScreen::Shell);

    // A relaunch shows Splash again until initialize() finishes.
    f.restart();
    QCOMPARE(f.state->rootScreen(), AppState::RootScreen::Splash);
    f.initialize();
    QCOMPARE(f.state->rootScreen(), AppState::RootScreen::Shell);
}

void TestAppStateStartup::firstPlaylistBecomesActiveAndNoSourcesSyncNothing()
{
    AppStateFixture f;
    f.initialize();
    // With no stored sources there is no active playlist, no guide sync time is stored, and the
    // panel receives no request.
    QVERIFY(!f.state->activePlaylist());
    QVERIFY(!f.prefs->lastEpgSyncedAtMs());
    QVERIFY(f.panel.requests().isEmpty());

    const MediaSource older = f.m3uSource(QStringLiteral("older"), 1, 5);
    const MediaSource newer = f.m3uSource(QStringLiteral("newer"), 2, 1);
    f.storeSynced(older, 1, f.clock);
    f.storeSynced(newer, 2, f.clock);
    f.restart();
    f.initialize();
    // The active playlist is newer, and its two stored entries give the total of 2.
    QCOMPARE(f.state->activeSourceIdText(), newer.id);
    QCOMPARE(f.prefs->activeSourceId().value_or(QString()), newer.id);
    QCOMPARE(f.state->catalogCounts().total(), 2LL);

    // A stored id naming no source stays stored; the first playlist stands in for it everywhere.
    waitForTask(f.prefs->setActiveSourceId(QStringLiteral("gone")));
    f.restart();
    f.initialize();
    // The stale id is left in prefs, but every accessor and the activeSourceId property report
    // newer.
    QCOMPARE(f.prefs->activeSourceId().value_or(QString()), QStringLiteral("gone"));
    QCOMPARE(f.state->activePlaylist()->id, newer.id);
    QCOMPARE(f.state->activeSourceId(), std::optional<QString>(newer.id));
    QCOMPARE(f.state->property("activeSourceId").toString(), newer.id);
    QCOMPARE(f.state->catalogCounts().total(), 2LL);
}

void TestAppStateStartup::fiveWrongPinsStartCooldownThatSurvivesRestart()
{
    AppStateFixture f;
    f.initialize();
    waitForTask(f.state->setPin(QStringLiteral("1234")));
    const QDateTime t0 = f.clock;

    // Attempts one to four each return wrong with no wait and raise the failed counter to i.
    for (int i = 1; i <= 4; ++i) {
        QCOMPARE(f.state->verifyPin(QStringLiteral("0000")), (PinCheckResult{PinStatus::wrong, 0}));
        QCOMPARE(f.state->pinFailedAttempts(), i);
    }
    // The fifth wrong PIN starts a 60 s cool-down and resets the failed counter to 0.
    QCOMPARE(f.state->verifyPin(QStringLiteral("0000")), (PinCheckResult{PinStatus::cooldown, 60}));
    QCOMPARE(f.state->pinFailedAttempts(), 0);
    f.clock = t0.addSecs(10);
    // During the cool-down even the correct PIN is refused. At t0 + 10 s the wait reported is 51,
    // and at t0 + 30 s after the relaunch it is 31, one above 60 minus the elapsed seconds.
    QCOMPARE(f.state->verifyPin(QStringLiteral("1234")), (PinCheckResult{PinStatus::cooldown, 51}));
    // QTRY polls because the prefs write lands after verifyPin returns. The stored end is t0 + 60
    // s in epoch milliseconds.
    QTRY_COMPARE(f.prefs->pinLockedUntilMs(), toEpochMs(t0.addSecs(60)));
    QCOMPARE(f.prefs->pinFailedAttempts(), 0);

    f.clock = t0.addSecs(30);
    // The relaunch at t0 + 30 s reads the stored end, so the cool-down carries over.
    f.restart();
    f.initialize();
    QCOMPARE(f.state->verifyPin(QStringLiteral("1234")), (PinCheckResult{PinStatus::cooldown, 31}));

    f.clock = t0.addSecs(60);
    // At exactly t0 + 60 s the cool-down is over, the correct PIN passes, and the stored end is
    // cleared to 0.
    QCOMPARE(f.state->verifyPin(QStringLiteral("1234")), (PinCheckResult{PinStatus::ok, 0}));
    QCOMPARE(f.state->pinFailedAttempts(), 0);
    QVERIFY(!f.state->pinLockedUntil());
    QTRY_COMPARE(f.prefs->pinLockedUntilMs(), 0LL);

    // A cool-down end in the past is ignored at start.
    f.restart();
    f.initialize();
    QVERIFY(!f.state->pinLockedUntil());
}

void TestAppStateStartup::legacyHashIsUpgradedOnCorrectPin()
{
    AppStateFixture f;
    const QString salt = QStringLiteral("old-salt");
    // The legacy form is the hex SHA-256 of the salt, a colon and the PIN. It is written straight
    // into prefs before the relaunch.
    const QString legacy = QString::fromLatin1(
        QCryptographicHash::hash((salt + QStringLiteral(":2468")).toUtf8(), QCryptographicHash::Sha256)
            .toHex());
    waitForTask(f.preparedPrefs().setPin(legacy, salt));
    f.restart();
    f.initialize();
    QVERIFY(f.state->hasPin());

    // A wrong PIN leaves the legacy hash as it was.
    QCOMPARE(f.state->verifyPin(QStringLiteral("1111")).status, PinStatus::wrong);
    QCOMPARE(f.state->pinHash().value_or(QString()), legacy);
    // The correct PIN passes and triggers the rewrite: the new hash starts with kHashPrefix, keeps
    // the same salt, and verifies through ParentalService::verifyPinHash.
    QCOMPARE(f.state->verifyPin(QStringLiteral("2468")).status, PinStatus::ok);
    const QString upgraded = f.state->pinHash().value_or(QString());
    QVERIFY(upgraded.startsWith(QLatin1String(ParentalService::kHashPrefix)));
    QCOMPARE(f.state->pinSalt().value_or(QString()), salt);
    QVERIFY(ParentalService::verifyPinHash(QStringLiteral("2468"), salt, upgraded));
    // The rewritten hash reaches prefs asynchronously, hence QTRY.
    QTRY_COMPARE(f.prefs->pinHash().value_or(QString()), upgraded);
    QCOMPARE(f.prefs->pinSalt().value_or(QString()), salt);
}

void TestAppStateStartup::categoryLocksFollowPinAndSession()
{
    AppStateFixture f;
    const MediaSource a = f.m3uSource(QStringLiteral("a"), 1);
    f.storeSynced(a, 1, f.clock);
    f.initialize();
    const QList<MediaCategory> categories{
        category(QStringLiteral("1"), QStringLiteral("News")),
        category(QStringLiteral("2"), QStringLiteral("Adult Movies")),
        category(QStringLiteral("3"), QStringLiteral("XXX Night")),
        category(QStringLiteral("4"), QStringLiteral("Kids")),
        category(QStringLiteral("4"), QStringLiteral("Kids"), CatalogKind::movie)};

    // No PIN: nothing is locked, not even adult names or explicit locks.
    waitForTask(f.state->setCategoryLock(categories[3], true));
    // Without a PIN nothing is locked: neither the explicit lock just set on Kids nor the
    // adult-looking names.
    QVERIFY(f.state->lockedCategoryIds(categories).isEmpty());
    QVERIFY(!f.state->isCategoryLocked(categories[1]));

    QSignalSpy spy(f.state.get(), &AppState::changed);
    const int revision = f.state->catalogRevision();
    waitForTask(f.state->setPin(QStringLiteral("1234")));
    // Setting a PIN emits exactly one change and raises catalogRevision by one.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(f.state->catalogRevision(), revision + 1);
    waitForTask(f.state->setCategoryLock(categories[2], false)); // explicit unlock beats the adult name
    QCOMPARE(f.state->categoryLocks().value(QStringLiteral("live:3"), true), false);
    // With a PIN set, 2 is locked by its adult name and 3 is unlocked by the explicit false. 4 is
    // locked by the live Kids lock stored before the PIN existed. "4" appears once, though a live
    // and a movie category share that id.
    QCOMPARE(f.state->lockedCategoryIds(categories), (QStringList{QStringLiteral("2"), QStringLiteral("4")}));

    // While the session is unlocked, lockedCategoryIds returns nothing, yet isCategoryLocked still
    // reports the category's own lock.
    f.state->unlockParentalSession();
    QVERIFY(f.state->lockedCategoryIds(categories).isEmpty());
    QVERIFY(f.state->isCategoryLocked(categories[1]));
    spy.clear();
    // Unlocking or locking again when the session is already in that state emits no change.
    f.state->unlockParentalSession();
    QCOMPARE(spy.count(), 0);
    f.state->lockParentalSession();
    QCOMPARE(spy.count(), 1);
    f.state->lockParentalSession();
    QCOMPARE(spy.count(), 1);

    // Changing the PIN ends the session too.
    f.state->unlockParentalSession();
    waitForTask(f.state->setPin(QStringLiteral("9999")));
    QVERIFY(!f.state->parentalUnlocked());

    // resetParental clears the PIN, the salt and every lock from state, prefs and the database.
    waitForTask(f.state->resetParental());
    QVERIFY(!f.state->hasPin());
    QVERIFY(f.state->categoryLocks().isEmpty());
    QVERIFY(done(f.db->getCategoryLocks(a.id)).isEmpty());
    QVERIFY(!f.prefs->pinHash() && !f.prefs->pinSalt());
    QVERIFY(f.state->lockedCategoryIds(categories).isEmpty());
}

void TestAppStateStartup::minimisingOrHidingLocksTheSession()
{
    AppStateFixture f;
    f.initialize();
    waitForTask(f.state->setPin(QStringLiteral("1234")));
    ParentalLifecycle lifecycle(*f.state);
    QWindow window;
    // The lifecycle watches this window. The lock after minimising is not immediate, hence QTRY.
    lifecycle.watchWindow(&window);
    window.show();

    f.state->unlockParentalSession();
    window.showMinimized();
    QTRY_VERIFY(!f.state->parentalUnlocked());

    f.state->unlockParentalSession();
    // An inactive application keeps the session unlocked, while Hidden and Suspended each lock it.
    lifecycle.onApplicationStateChanged(Qt::ApplicationInactive);
    QVERIFY(f.state->parentalUnlocked());
    lifecycle.onApplicationStateChanged(Qt::ApplicationHidden);
    QVERIFY(!f.state->parentalUnlocked());
    f.state->unlockParentalSession();
    lifecycle.onApplicationStateChanged(Qt::ApplicationSuspended);
    QVERIFY(!f.state->parentalUnlocked());
}

void TestAppStateStartup::friendlyError_data()
{
    // Connection failures are matched before timeouts, and timeouts before HTTP status, as the
    // "connection before timeout" and "timeout before http" rows show. Only 401 and 403 map to the
    // credentials text, and matching ignores case ("http 403"). Anything else, an empty text
    // included, gets the generic message.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");
    const QString unreachable =
        QStringLiteral("Could not reach server. Please check your internet connection.");
    const QString unreachableTr = QStringLiteral("Sunucuya ulaşılamadı. İnternet bağlantınızı kontrol edin.");
    const QString timeout = QStringLiteral("Server timed out. Please try again.");
    const QString timeoutTr = QStringLiteral("Sunucu yanıt vermedi (zaman aşımı). Tekrar deneyin.");
    const QString credentials = QStringLiteral("Invalid account credentials or expired subscription.");
    const QString credentialsTr = QStringLiteral("Hesap bilgileri geçersiz veya abonelik süresi dolmuş.");
    const QString other = QStringLiteral("Could not refresh playlist. Your existing data was preserved.");
    const QString otherTr = QStringLiteral("Liste güncellenemedi. Mevcut verileriniz korundu.");
    QTest::newRow("socket") << "SocketException: refused" << unreachable << unreachableTr;
    QTest::newRow("lookup") << "Failed host lookup: 'x'" << unreachable << unreachableTr;
    QTest::newRow("qt host") << "Host panel.example not found" << unreachable << unreachableTr;
    QTest::newRow("qt refused") << "Connection refused" << unreachable << unreachableTr;
    QTest::newRow("qt unreachable") << "Network unreachable" << unreachable << unreachableTr;
    QTest::newRow("connection before timeout")
        << "SocketException after timeout" << unreachable << unreachableTr;
    QTest::newRow("timeout") << "Request timeout after 40 s" << timeout << timeoutTr;
    QTest::newRow("timeout before http") << "HTTP 401 timeout" << timeout << timeoutTr;
    QTest::newRow("401") << "HTTP 401" << credentials << credentialsTr;
    QTest::newRow("403") << "http 403" << credentials << credentialsTr;
    QTest::newRow("404") << "HTTP 404" << other << otherTr;
    QTest::newRow("empty") << "" << other << otherTr;
}

void TestAppStateStartup::friendlyError()
{
    QFETCH(QString, failure);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QCOMPARE(AppState::_friendlyError(failure, QStringLiteral("en")), english);
    // German gets the English text, while Turkish has its own.
    QCOMPARE(AppState::_friendlyError(failure, QStringLiteral("de")), english);
    QCOMPARE(AppState::_friendlyError(failure, QStringLiteral("tr")), turkish);
}

// A database file that is not one: the splash stays, the reason is logged and offered for a report, in
// the user's language, and nothing else starts.
void TestAppStateStartup::corruptDatabaseKeepsSplashAndShowsWhy()
{
    AppStateFixture f;
    // The locale is set before restart() so the start-up error comes out in German.
    f.systemLocale = QLocale(QStringLiteral("de"));
    f.restart();
    // Overwrites the catalogue file in the fixture folder before initialize() opens it.
    QFile file(f.dir.filePath(QStringLiteral("orvane_player.db")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 64 KiB of bytes computed from the index, so opening the file fails with the "not a database"
    // error checked below.
    QByteArray noise(64 * 1024, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    file.write(noise);
    file.close();
    // A remote list is configured so that any remote refresh started by mistake would show up as a
    // panel request.
    f.panel.setBody(QStringLiteral("/remote.json"), R"({"playlists": []})", "application/json");
    f.state->setRemoteUrl(QUrl(f.panel.baseUrl().toString() + QStringLiteral("/remote.json")));
    QSignalSpy spy(f.state.get(), &AppState::changed);

    // The critical log line is required here; ignoreMessage fails the test if it never appears.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("^Start-up failed: Catalogue database")));
    waitForTask(f.state->initialize());
    QVERIFY(!f.state->isReady());
    QCOMPARE(f.state->rootScreen(), AppState::RootScreen::Splash);
    QVERIFY2(f.state->startupError().startsWith(QStringLiteral("Catalogue database")),
             qPrintable(f.state->startupError()));
    QVERIFY2(f.state->startupError().contains(QStringLiteral("not a database")),
             qPrintable(f.state->startupError()));
    QCOMPARE(f.state->localeCode(), QStringLiteral("de"));
    // Exactly one change notification carries the error.
    QCOMPARE(spy.count(), 1);
    // Waits 200 ms so that a refresh or sync started by mistake has time to reach the panel.
    QTest::qWait(200);
    QVERIFY(f.panel.requests().isEmpty()); // no remote refresh, no sync
    QCOMPARE(file.size(), noise.size());   // the file is left as it was, for the report
}

void TestAppStateStartup::unwritableDataFolderSaysSo_data()
{
    // Two ways to make the folder unwritable: a path below a regular file, or a folder whose owner
    // may only read and enter it.
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("folder below a file") << false;
    QTest::newRow("read-only folder") << true;
}

// A data folder that cannot be written: the splash names the cause and the folder in the user's language
// before the technical text.
void TestAppStateStartup::unwritableDataFolderSaysSo()
{
    QFETCH(bool, readOnlyFolder);
    AppStateFixture f;
    f.systemLocale = QLocale(QStringLiteral("de"));
    f.restart();
    QString folder;
    if (readOnlyFolder) {
        // The superuser writes through a folder's mode bits.
        if (::geteuid() == 0)
            QSKIP("running as root: a read-only mode does not stop writes");
        folder = f.dir.filePath(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
        QFile plain(f.dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        // A path inside a regular file cannot be created as a directory.
        folder = plain.fileName() + QStringLiteral("/data");
    }
    // Gives the owner write permission back on every exit, whether the test passes, fails or
    // returns early.
    const auto restore = qScopeGuard([&] {
        if (readOnlyFolder)
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    // Points the database into the unwritable folder before initialize() tries to open it.
    f.moveDatabase(folder + QStringLiteral("/orvane_player.db"));

    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("^Start-up failed: Catalogue database")));
    waitForTask(f.state->initialize());
    QVERIFY(!f.state->isReady());
    // The German storageNotWritable text with {path} replaced by the folder must open the error,
    // followed by a newline and then the technical text.
    const QString cause =
        AppLocalizations(QStringLiteral("de")).storageNotWritable().replace(QStringLiteral("{path}"), folder);
    QVERIFY(cause.contains(folder));
    QVERIFY2(f.state->startupError().startsWith(cause + u'\n'), qPrintable(f.state->startupError()));
}

QTEST_MAIN(TestAppStateStartup)
#include "tst_app_state_startup.moc"
