/*
 * Integration tests for how AppState syncs catalogues and programme guides from the fixture's
 * panel. They cover requests made during a running sync, results that arrive for a playlist that
 * was deleted or is no longer active, the freshness windows that decide whether to download, and
 * failures that must keep the stored catalogue and report a friendly message. Per-path knobs on
 * the panel (delays, HTTP status, connection resets) keep downloads in flight or make them fail,
 * and the fixture's clock is moved by hand to cross the windows. Results are read from AppState
 * accessors, the changed signal, prefs, the database API, and in one case raw SQLite reads.
 * waitIdle() lets background syncs finish before the final checks.
 */
#include "app_localizations.h"
#include "app_state_fixture.h"
#include "wait_for.h"

#include <QSignalSpy>

#include <sqlite3.h>

using namespace orvane;
using namespace orvane::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// One hour in milliseconds, the unit of the clock arithmetic and of the stored guide sync times.
constexpr qint64 kHour = 60LL * 60 * 1000;

// Builds an XMLTV body with channel a.1 and the given number of back-to-back one-hour programmes.
// The first starts an hour after the real current UTC time, not the fixture clock. With 0 the body
// holds only the channel.
QByteArray guide(int programmes)
{
    QByteArray body =
        "<?xml version=\"1.0\"?>\n<tv>\n<channel id=\"a.1\"><display-name>A</display-name></channel>\n";
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3600);
    for (int i = 0; i < programmes; ++i) {
        // Start and stop use the XMLTV yyyyMMddHHmmss form with an explicit +0000 offset.
        const auto from = start.addSecs(i * 3600).toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8();
        const auto to = start.addSecs((i + 1) * 3600).toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8();
        body += "<programme start=\"" + from + " +0000\" stop=\"" + to +
                " +0000\" channel=\"a.1\"><title>Show " + QByteArray::number(i) + "</title></programme>\n";
    }
    return body + "</tv>\n";
}

// Rows of the source in every table that belongs to a source, read behind the database's back.
qint64 rowsOf(const QString &path, const QString &sourceId)
{
    // Opens the file with SQLite directly and sums COUNT(*) filtered by source_id over each listed
    // table. A step that returns no row adds nothing.
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    qint64 total = 0;
    for (const char *table : {"categories", "live_channels", "vod_items", "series_items", "m3u_episodes",
                              "favorites", "watch_history", "epg_programs", "category_locks"}) {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray sql = "SELECT COUNT(*) FROM " + QByteArray(table) + " WHERE source_id = ?";
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        const QByteArray id = sourceId.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, because id's buffer is freed at the end of
        // each iteration.
        sqlite3_bind_text(stmt, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            total += sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return total;
}

} // namespace

class TestAppStateSync : public QObject
{
    Q_OBJECT
  private slots:
    void requestsDuringSyncCollapseIntoOneForcedSync();
    void requestDuringSyncOfTheSamePlaylist_data();
    void requestDuringSyncOfTheSamePlaylist();
    void deletingWhileDownloadingLeavesNoRows();
    void resultsForAFormerPlaylistAreDropped();
    void switchingPlaylistMidSyncNeverShowsOldCounts();
    void catalogueFreshnessWindow();
    void guideFreshnessWindowAndEmptyGuide();
    void failedSyncKeepsCatalogueAndReportsFriendlyError();
    void fullDiskKeepsCatalogueAndSaysSo();
    void deleteSource();
    void favoritesAndActivePlaylist();
};

void TestAppStateSync::requestsDuringSyncCollapseIntoOneForcedSync()
{
    AppStateFixture f;
    f.initialize();
    const MediaSource source = f.m3uSource(QStringLiteral("a"), 3);
    // A 400 ms delay on the playlist URL keeps the first sync running while the later requests
    // arrive.
    TestPanel::Knobs slow;
    slow.delayMs = 400;
    f.panel.setKnobs(QStringLiteral("/a.m3u"), slow);

    // Adding the source starts its sync right away.
    waitForTask(f.state->addSource(source));
    QVERIFY(f.state->isSyncing());
    // Both ordinary requests are absorbed by the running sync; only the forced one sets
    // resyncRequested.
    waitForTask(f.state->syncActivePlaylist());
    waitForTask(f.state->syncActivePlaylist(false));
    waitForTask(f.state->syncActivePlaylist(true));
    QVERIFY(f.state->resyncRequested());
    QVERIFY(f.waitIdle());

    // The follow-up found a fresh, non-empty catalogue: only a forced sync downloads it again.
    QCOMPARE(f.requestCount(QStringLiteral("/a.m3u")), 2);
    QCOMPARE(f.state->catalogCounts().total(), 3LL);
    QVERIFY(!f.state->resyncRequested());
    QVERIFY(f.state->lastSyncError().isEmpty());
}

void TestAppStateSync::requestDuringSyncOfTheSamePlaylist_data()
{
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("downloads");
    QTest::newRow("ordinary request: the running sync answers it") << false << 1;
    QTest::newRow("user's refresh: one follow-up") << true << 2;
}

void TestAppStateSync::requestDuringSyncOfTheSamePlaylist()
{
    // force decides the number of downloads: an ordinary request during the sync adds none, a
    // forced one adds a single follow-up.
    QFETCH(bool, force);
    QFETCH(int, downloads);
    AppStateFixture f;
    f.initialize();
    const MediaSource source = f.m3uSource(QStringLiteral("a"), 3);
    TestPanel::Knobs slow;
    slow.delayMs = 400;
    f.panel.setKnobs(QStringLiteral("/a.m3u"), slow);

    waitForTask(f.state->addSource(source)); // an empty catalogue: even an ordinary request downloads
    QVERIFY(f.state->isSyncing());
    waitForTask(f.state->syncActivePlaylist(force));
    QCOMPARE(f.state->resyncRequested(), force);
    QVERIFY(f.waitIdle());
    QCOMPARE(f.requestCount(QStringLiteral("/a.m3u")), downloads);
    QCOMPARE(f.state->catalogCounts().total(), 3LL);
}

// A source deleted while its catalogue or guide download runs: what the download brings is not stored.
void TestAppStateSync::deletingWhileDownloadingLeavesNoRows()
{
    AppStateFixture f;
    TestPanel::Knobs slow;
    // A one-second delay keeps both downloads in flight while the sources are deleted.
    slow.delayMs = 1000;
    MediaSource a = f.m3uSource(QStringLiteral("a"), 2);
    a.epgUrl = f.panel.baseUrl().toString() + QStringLiteral("/a.xml");
    f.storeSynced(a, 2, f.clock);
    f.panel.setBody(QStringLiteral("/a.xml"), guide(3), "application/xml");
    f.panel.setKnobs(QStringLiteral("/a.xml"), slow);
    waitForTask(f.state->initialize()); // fresh catalogue: only the guide is downloaded
    QTRY_VERIFY(f.state->isSyncingEpg());

    const MediaSource b = f.m3uSource(QStringLiteral("b"), 3);
    f.panel.setKnobs(QStringLiteral("/b.m3u"), slow);
    waitForTask(f.state->addSource(b));
    QVERIFY(f.state->isSyncing());
    QVERIFY(f.state->isSyncingEpg());

    // b is deleted while its catalogue download runs, then a while its guide download runs.
    waitForTask(f.state->deleteSource(b.id));
    waitForTask(f.state->deleteSource(a.id));
    QVERIFY(f.waitIdle());
    // Each URL was fetched once, and nothing either download brought was stored: no rows remain
    // for either id and no sources are left.
    QCOMPARE(f.requestCount(QStringLiteral("/a.xml")), 1);
    QCOMPARE(f.requestCount(QStringLiteral("/b.m3u")), 1);
    const QString path = f.db->filePath();
    QCOMPARE(rowsOf(path, a.id), 0);
    QCOMPARE(rowsOf(path, b.id), 0);
    QVERIFY(done(f.db->getAllSources()).isEmpty());
}

// Favourites, locks and the summary read for the playlist active before an await never show up once
// another playlist is active.
void TestAppStateSync::resultsForAFormerPlaylistAreDropped()
{
    AppStateFixture f;
    // Each playlist has its own channel count (3, 2, 1), so the total shows whose counts are on
    // screen.
    const QHash<QString, qint64> channels{
        {QStringLiteral("a"), 3}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 1}};
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        f.storeSynced(f.m3uSource(id, int(channels.value(id))), int(channels.value(id)), f.clock);
    waitForTask(f.preparedPrefs().setActiveSourceId(QStringLiteral("a")));
    f.initialize();

    QStringList violations;
    // Checked at every change: the counts must match the active playlist, every favourite must
    // belong to it, and locks, which are only written for a, must be empty unless a is active.
    QObject::connect(f.state.get(), &AppState::changed, [&] {
        const QString active = f.state->activeSourceIdText();
        if (f.state->catalogCounts().total() != channels.value(active))
            violations.append(u"counts of another playlist while "_qs + active + u" is active"_qs);
        for (const FavoriteItem &favorite : f.state->favorites()) {
            if (favorite.sourceId != active)
                violations.append(u"a favourite of "_qs + favorite.sourceId + u" while "_qs + active +
                                  u" is active"_qs);
        }
        if (active != u"a" && !f.state->categoryLocks().isEmpty())
            violations.append(u"locks of a while "_qs + active + u" is active"_qs);
    });

    // Each starts on a, then the user switches twice before any of them is done.
    QCoro::Task<bool> toggle = f.state->toggleFavorite(QStringLiteral("1"), CatalogKind::live, {},
                                                       QStringLiteral("u"), QStringLiteral("One"));
    // The lock targets category 1 of source a.
    QCoro::Task<void> lock = f.state->setCategoryLock(
        {QStringLiteral("a"), QStringLiteral("1"), CatalogKind::live, QStringLiteral("News"), 0}, true);
    QCoro::Task<void> toB = f.state->setActivePlaylist(QStringLiteral("b"));
    QCoro::Task<void> toC = f.state->setActivePlaylist(QStringLiteral("c"));
    // Creating each task above already started it, and they are only awaited now, so all four
    // overlap. toggleFavorite returns true when it added a favourite.
    QVERIFY(waitForTask(std::move(toggle)));
    waitForTask(std::move(lock));
    waitForTask(std::move(toB));
    waitForTask(std::move(toC));
    QVERIFY(f.waitIdle());

    QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
    QCOMPARE(f.state->activeSourceIdText(), QStringLiteral("c"));
    QCOMPARE(f.state->catalogCounts().total(), 1LL);
    QVERIFY(f.state->favorites().isEmpty());
    QVERIFY(f.state->categoryLocks().isEmpty());
    // The writes themselves went to a.
    QCOMPARE(done(f.db->getFavorites(QStringLiteral("a"))).size(), 1);
    QCOMPARE(done(f.db->getCategoryLocks(QStringLiteral("a"))).size(), 1);
}

void TestAppStateSync::switchingPlaylistMidSyncNeverShowsOldCounts()
{
    AppStateFixture f;
    const MediaSource a = f.m3uSource(QStringLiteral("a"), 3, 2);
    const MediaSource b = f.m3uSource(QStringLiteral("b"), 1, 1);
    // Only the sources are stored, so a's catalogue is empty and initialize() must download it.
    done(f.db->upsertSource(a));
    done(f.db->upsertSource(b));
    waitForTask(f.preparedPrefs().setActiveSourceId(a.id));
    TestPanel::Knobs slow;
    slow.delayMs = 500;
    f.panel.setKnobs(QStringLiteral("/a.m3u"), slow);

    QStringList violations;
    // b has one entry and a three, so a total of 3 while b is active means a's counts leaked onto
    // b.
    QObject::connect(f.state.get(), &AppState::changed, [&] {
        if (f.state->activeSourceIdText() == b.id && f.state->catalogCounts().total() == 3)
            violations.append(
                QStringLiteral("b shows a's counts at revision %1").arg(f.state->catalogRevision()));
    });

    waitForTask(f.state->initialize()); // starts the empty playlist's download
    QVERIFY(f.state->isSyncing());
    // Switches while a's 500 ms download is still running.
    waitForTask(f.state->setActivePlaylist(b.id));
    QVERIFY(f.waitIdle());

    QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
    QCOMPARE(f.state->activeSourceIdText(), b.id);
    QCOMPARE(f.state->catalogCounts().total(), 1LL);
    QCOMPARE(f.requestCount(QStringLiteral("/b.m3u")), 1);
    // The stored catalogue of a was still replaced: only what the screens show is guarded.
    QCOMPARE(done(f.db->getCatalogCounts(a.id)).total(), 3LL);
}

void TestAppStateSync::catalogueFreshnessWindow()
{
    AppStateFixture f;
    const QDateTime syncedAt = f.clock;
    MediaSource source = f.m3uSource(QStringLiteral("a"), 4);
    // Two entries are stored while the panel serves four, so the total shows whether a download
    // happened.
    f.storeSynced(source, 2, syncedAt);

    f.clock = syncedAt.addMSecs(6 * kHour - 60000); // 5 h 59 min later
    f.initialize();
    // Inside the six-hour window there is no catalogue download.
    QCOMPARE(f.requestCount(QStringLiteral("/a.m3u")), 0);
    QVERIFY(f.prefs->lastEpgSyncedAtMs().has_value()); // only the guide was asked for
    QCOMPARE(f.state->catalogCounts().total(), 2LL);

    // One minute past six hours, an ordinary sync downloads and the total becomes 4.
    f.clock = syncedAt.addMSecs(6 * kHour + 60000);
    waitForTask(f.state->syncActivePlaylist(false));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.requestCount(QStringLiteral("/a.m3u")), 1);
    QCOMPARE(f.state->catalogCounts().total(), 4LL);

    // An empty catalogue is downloaded whatever its age.
    done(f.db->replaceCatalogForSource(source.id, ParsedCatalogBundle::emptyAll()));
    // Marked as synced just now, yet the catalogue is empty, so it is still downloaded.
    done(f.db->updateSourceLastSynced(source.id, f.clock));
    f.restart();
    f.initialize();
    // At least one more download than the single earlier one.
    QVERIFY(f.requestCount(QStringLiteral("/a.m3u")) >= 2);
    QCOMPARE(f.state->catalogCounts().total(), 4LL);
}

void TestAppStateSync::guideFreshnessWindowAndEmptyGuide()
{
    AppStateFixture f;
    MediaSource source = f.m3uSource(QStringLiteral("a"), 1);
    source.epgUrl = f.panel.baseUrl().toString() + QStringLiteral("/guide.xml");
    f.storeSynced(source, 1, f.clock);
    // The guide body holds the channel and no programmes.
    f.panel.setBody(QStringLiteral("/guide.xml"), guide(0), "application/xml");
    const qint64 t0 = toEpochMs(f.clock);
    // The last guide sync is stored as 11 hours before now.
    waitForTask(f.preparedPrefs().setLastEpgSyncedAtMs(t0 - 11 * kHour));

    f.initialize(); // fresh catalogue: only the guide is considered, and it is 11 hours old
    // At 11 hours the guide is still inside its window, so nothing is fetched.
    QCOMPARE(f.requestCount(QStringLiteral("/guide.xml")), 0);

    const int revision = f.state->epgRevision();
    // A forced sync fetches even a fresh guide. The empty guide still stores t0 as the sync time
    // but leaves epgRevision unchanged.
    waitForTask(f.state->syncEpgForActive(true));
    QCOMPARE(f.requestCount(QStringLiteral("/guide.xml")), 1);
    QCOMPARE(f.prefs->lastEpgSyncedAtMs().value_or(-1), t0);
    QCOMPARE(f.state->epgRevision(), revision);

    f.panel.setBody(QStringLiteral("/guide.xml"), guide(3), "application/xml");
    // At 12 h + 1 ms past the last sync the guide is outside its window, so an ordinary sync
    // fetches it. Its three programmes raise epgRevision by one and store the new time.
    f.clock = f.clock.addMSecs(12 * kHour + 1);
    waitForTask(f.state->syncEpgForActive());
    QCOMPARE(f.requestCount(QStringLiteral("/guide.xml")), 2);
    QCOMPARE(f.state->epgRevision(), revision + 1);
    QCOMPARE(f.prefs->lastEpgSyncedAtMs().value_or(-1), toEpochMs(f.clock));

    // A failed download stores no time, so the next call tries again.
    TestPanel::Knobs broken;
    // The connection is reset. The stored time stays 13 hours back, and the syncing flag is
    // cleared afterwards.
    broken.fault = TestPanel::BodyFault::ResetConnection;
    f.panel.setKnobs(QStringLiteral("/guide.xml"), broken);
    f.clock = f.clock.addMSecs(13 * kHour);
    waitForTask(f.state->syncEpgForActive());
    QCOMPARE(f.prefs->lastEpgSyncedAtMs().value_or(-1), toEpochMs(f.clock.addMSecs(-13 * kHour)));
    QVERIFY(!f.state->isSyncingEpg());
}

void TestAppStateSync::failedSyncKeepsCatalogueAndReportsFriendlyError()
{
    AppStateFixture f;
    const MediaSource source = f.m3uSource(QStringLiteral("a"), 5);
    // Two entries synced two days ago, old enough to download, while the panel answers 403.
    f.storeSynced(source, 2, f.clock.addDays(-2));
    TestPanel::Knobs broken;
    broken.status = 403;
    f.panel.setKnobs(QStringLiteral("/a.m3u"), broken);

    f.initialize();
    QVERIFY(f.requestCount(QStringLiteral("/a.m3u")) >= 1);
    QCOMPARE(f.state->catalogCounts().total(), 2LL);
    QCOMPARE(done(f.db->getCatalogCounts(source.id)).total(), 2LL);
    // The 403 maps to the credentials text, and both the state and the database keep the two old
    // entries.
    QCOMPARE(f.state->lastSyncError(),
             QStringLiteral("Invalid account credentials or expired subscription."));
    QVERIFY(!f.prefs->lastEpgSyncedAtMs().has_value()); // no guide sync after a failure

    // With the knobs cleared, the next sync stores five entries and clears the error.
    f.panel.clearKnobs();
    waitForTask(f.state->syncActivePlaylist());
    QVERIFY(f.waitIdle());
    QCOMPARE(f.state->catalogCounts().total(), 5LL);
    QVERIFY(f.state->lastSyncError().isEmpty());
}

// The disk fills up while the new catalogue is written: the old one stays, the user reads why in the
// interface language, and the failure is logged.
void TestAppStateSync::fullDiskKeepsCatalogueAndSaysSo()
{
    AppStateFixture f;
    // French is set before restart() so the storage message comes out in French.
    f.systemLocale = QLocale(QStringLiteral("fr"));
    f.restart();
    // 3000 entries, so writing the new catalogue needs pages the capped file cannot get.
    const MediaSource source = f.m3uSource(QStringLiteral("full"), 3000);
    f.storeSynced(source, 2, f.clock.addDays(-2));
    done(f.db->_setMaxPageCount(1)); // no room beyond the pages in use

    // The logged warning must end in (13), SQLite's SQLITE_FULL code.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Catalogue sync of full failed: .*\\(13\\)$")));
    f.initialize();
    QVERIFY(f.requestCount(QStringLiteral("/full.m3u")) >= 1);
    // The user reads the French storageFull text, and the two stored entries remain, the first
    // still named "Stored 1".
    QCOMPARE(f.state->lastSyncError(), AppLocalizations(QStringLiteral("fr")).storageFull());
    QCOMPARE(f.state->catalogCounts().total(), 2LL);
    QCOMPARE(done(f.db->getCatalogCounts(source.id)).total(), 2LL);
    QCOMPARE(done(f.db->getLiveChannels(source.id, std::nullopt, {}, false, 0)).first().name,
             QStringLiteral("Stored 1"));
}

void TestAppStateSync::deleteSource()
{
    AppStateFixture f;
    const MediaSource older = f.m3uSource(QStringLiteral("older"), 1, 3);
    const MediaSource newer = f.m3uSource(QStringLiteral("newer"), 1, 2);
    MediaSource remote = f.m3uSource(QStringLiteral("remote_9"), 1, 5);
    for (const auto &source : {older, newer, remote})
        f.storeSynced(source, 1, f.clock);
    waitForTask(f.preparedPrefs().setActiveSourceId(older.id));
    f.initialize();
    // Requests made during start-up are cleared, so the final check counts only requests caused by
    // the deletions.
    f.panel.clearRequests();

    const int catalogRevision = f.state->catalogRevision();
    const int epgRevision = f.state->epgRevision();
    // Deleting the active playlist selects newer and stores its id. It starts no sync and raises
    // both revisions by one.
    waitForTask(f.state->deleteSource(older.id));
    QCOMPARE(f.state->activeSourceIdText(), newer.id); // newest first
    QCOMPARE(f.prefs->activeSourceId().value_or(QString()), newer.id);
    QVERIFY(!f.state->isSyncing());
    QCOMPARE(f.state->catalogRevision(), catalogRevision + 1);
    QCOMPARE(f.state->epgRevision(), epgRevision + 1);
    QVERIFY(f.prefs->dismissedRemotePlaylistIds().isEmpty());

    // Deleting remote_9 adds its id to the dismissed remote playlists, which deleting older did
    // not; the active playlist stays newer.
    waitForTask(f.state->deleteSource(remote.id));
    QCOMPARE(f.prefs->dismissedRemotePlaylistIds(), QSet<QString>{remote.id});
    QCOMPARE(f.state->activeSourceIdText(), newer.id);

    // With the last source gone there is no active playlist, the stored id is cleared, and the
    // counts are zero.
    waitForTask(f.state->deleteSource(newer.id));
    QVERIFY(!f.state->activePlaylist());
    QVERIFY(!f.prefs->activeSourceId());
    QCOMPARE(f.state->catalogCounts(), CatalogCounts::zero());
    QVERIFY(f.state->sources().isEmpty());
    QVERIFY(f.waitIdle());
    QVERIFY(f.panel.requests().isEmpty());
}

void TestAppStateSync::favoritesAndActivePlaylist()
{
    AppStateFixture f;
    const MediaSource a = f.m3uSource(QStringLiteral("a"), 1);
    f.storeSynced(a, 1, f.clock);
    f.initialize();
    QSignalSpy spy(f.state.get(), &AppState::changed);

    const int revision = f.state->catalogRevision();
    // The first toggle adds the favourite and returns true; the second removes it and returns
    // false.
    QVERIFY(waitForTask(f.state->toggleFavorite(QStringLiteral("42"), CatalogKind::movie, {},
                                                QStringLiteral("u"), QStringLiteral("Film"))));
    QVERIFY(f.state->isFavorite(CatalogKind::movie, QStringLiteral("42")));
    // Favourites are keyed by kind and id, and the kind may also be given by its name.
    QVERIFY(!f.state->isFavorite(CatalogKind::series, QStringLiteral("42")));
    QVERIFY(f.state->isFavorite(QStringLiteral("movie"), QStringLiteral("42")));
    QVERIFY(!waitForTask(f.state->toggleFavorite(QStringLiteral("42"), CatalogKind::movie, {},
                                                 QStringLiteral("u"), QStringLiteral("Film"))));
    QVERIFY(!f.state->isFavorite(CatalogKind::movie, QStringLiteral("42")));
    QVERIFY(f.state->favorites().isEmpty());
    // Each toggle raises catalogRevision by one and emits one change.
    QCOMPARE(f.state->catalogRevision(), revision + 2);
    QCOMPARE(spy.count(), 2);

    spy.clear();
    // Choosing the playlist that is already active emits nothing and starts no sync.
    waitForTask(f.state->setActivePlaylist(a.id));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!f.state->isSyncing());
}

QTEST_MAIN(TestAppStateSync)
#include "tst_app_state_sync.moc"
