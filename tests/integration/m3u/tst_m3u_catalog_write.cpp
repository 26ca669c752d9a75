/*
 * Integration tests check that a playlist synced through CatalogSyncService, which parses and
 * writes it in parts, leaves exactly the catalogue rows that one replaceCatalogForSource call with
 * the whole parsed bundle leaves. They also check that a write failing part-way leaves the earlier
 * rows and sync time untouched. A TestPanel started in init serves the playlist over HTTP, and
 * each test opens AppDatabase files in a temporary directory that share one sealer key file.
 * catalogRows reads the five catalogue tables over its own read-only SQLite connection, so
 * comparisons see what is stored in the file. The generated playlists are large enough to cross
 * part and batch boundaries.
 */
#include "app_database.h"
#include "app_error.h"
#include "catalog_feed.h"
#include "catalog_sync_service.h"
#include "m3u_parser_service.h"
#include "secret_sealer.h"
#include "test_panel.h"
#include "wait_for.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <thread>

using namespace orvane;
using orvane::testing::TestPanel;

namespace {

// Blocks until the future finishes and returns its result, or nothing for a void future; an
// AppError stored in the future surfaces here, which failureOf relies on.
template <typename T> T done(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Yields the message of an AppError raised while waiting, or an empty string when the future
// finishes normally; other exception types are not caught and propagate to the test.
template <typename T> QString failureOf(QFuture<T> future)
{
    try {
        done(std::move(future));
    } catch (const AppError &e) {
        return e.message();
    }
    return {};
}

// Same contract as failureOf but for a sync coroutine: an empty string means the sync succeeded.
QString syncFailure(const MediaSource &source, AppDatabase *db)
{
    try {
        waitForTask(CatalogSyncService::syncSource(source, *db));
    } catch (const AppError &error) {
        return error.message();
    }
    return QString();
}

// Every catalogue row of the file in storage order, one line per row, read over a connection of its own.
QStringList catalogRows(const QString &path)
{
    sqlite3 *db = nullptr;
    // Read-only, so taking the snapshot cannot change the file it compares.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QStringList rows;
    // The fixed table order and ORDER BY rowid make the list reflect insertion order, so two files
    // holding the same rows inserted in a different order compare unequal.
    for (const char *table : {"categories", "live_channels", "vod_items", "series_items", "m3u_episodes"}) {
        sqlite3_stmt *s = nullptr;
        const QByteArray sql = QByteArray("SELECT * FROM ") + table + " ORDER BY rowid";
        sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            QString row = QString::fromLatin1(table);
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const int type = sqlite3_column_type(s, c);
                // Integers are prefixed with '#' and NULL is spelled out, so an integer, a NULL
                // and a text value that look alike still give different lines; every other
                // non-null column is read as text.
                row += u'|' +
                       (type == SQLITE_NULL ? QStringLiteral("<null>")
                        : type == SQLITE_INTEGER
                            ? QStringLiteral("#%1").arg(sqlite3_column_int64(s, c))
                            : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c))));
            }
            rows.append(row);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return rows;
}

// Live, movie and series entries with and without logos, guide ids and titles, non-ASCII names and groups
// that differ only in case, episodes with and without season/episode markers (numbered by count), and a
// group and series that first appear thousands of entries in: enough rows to span several parsed parts,
// batches and the index rebuild of the big tables.
QByteArray playlist(int entries, const QString &tag)
{
    QByteArray out = "#EXTM3U\n";
    for (int i = 0; i < entries; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray name = (tag + QStringLiteral(" Kanal Çay ") + QString::number(i)).toUtf8();
        // Worked cycle: i%5 of 0 or 1 gives a live channel with guide id and logo in group "NEWS"
        // (even i) or "News" (odd i), 2 a live channel in Sports, 3 a movie, and 4 a series entry.
        switch (i % 5) {
        case 0:
        case 1:
            out += "#EXTINF:-1 tvg-id=\"id" + n + "\" tvg-logo=\"http://l/" + n + ".png\" group-title=\"" +
                   (i % 2 ? "News" : "NEWS") + "\"," + name + "\nhttp://h/live/u/p/" + n + ".ts\n";
            break;
        case 2:
            // The late group starts at i=6002, the first i>=6000 with i%5==2; for i%50==2 (i=2,
            // 52, ...) the title after the comma is empty.
            out += QByteArray("#EXTINF:-1 group-title=\"") + (i >= 6000 ? "Late Sports" : "Sports") + "\"," +
                   (i % 50 == 2 ? QByteArray() : name) + "\nhttp://h/live/u/p/" + n + ".ts\n";
            break;
        case 3:
            out += "#EXTINF:-1 tvg-logo=\"http://l/" + n + ".jpg\" group-title=\"Movies\"," + name +
                   "\nhttp://h/movie/u/p/" + n + ".mkv\n";
            break;
        default:
            // Only odd i with i%5==4 get here (9, 19, ...); the series number is i/3000, so
            // "Lighthouse 2" first appears at i=6009 and only in playlists longer than that.
            if (i % 10 == 9) {
                out += "#EXTINF:-1 tvg-logo=\"http://l/s" + n + ".jpg\" group-title=\"Series\",Lighthouse " +
                       QByteArray::number(i / 3000) + "\nhttp://h/x/" + n + ".mp4\n";
                break;
            }
            // Episode titles carry season and episode markers; for example i=4 gives "Harbor 4
            // S02E05", and seasons run 1 to 3 and episodes 1 to 40.
            out += "#EXTINF:-1 group-title=\"Series\",Harbor " + QByteArray::number(i % 7) + " S0" +
                   QByteArray::number(1 + i % 3) + "E" + QByteArray::number(i % 40 + 1) +
                   "\nhttp://h/series/u/p/" + n + ".mp4\n";
            break;
        }
    }
    return out;
}

} // namespace

class TestM3uCatalogWrite : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void syncStoresWhatTheWholeBundleWriteStores();
    void failedWriteKeepsThePreviousCatalogue_data();
    void failedWriteKeepsThePreviousCatalogue();

  private:
    MediaSource storedSource(AppDatabase &db);
    std::optional<QDateTime> lastSynced(AppDatabase &db);

    QTemporaryDir m_dir;
    std::unique_ptr<TestPanel> m_panel;
};

void TestM3uCatalogWrite::init()
{
    QVERIFY(m_dir.isValid());
    m_panel = std::make_unique<TestPanel>();
    QVERIFY(m_panel->start());
}

void TestM3uCatalogWrite::cleanup()
{
    m_panel.reset();
}

// Upserts source src-1 whose m3u URL points at the panel's /playlist.m3u, so a sync of it
// downloads whatever body the test set there.
MediaSource TestM3uCatalogWrite::storedSource(AppDatabase &db)
{
    MediaSource source;
    source.id = QStringLiteral("src-1");
    source.name = QStringLiteral("Playlist");
    source.type = SourceType::m3uUrl;
    source.createdAt = QDateTime::currentDateTime();
    source.m3uUrl = m_panel->baseUrl().toString() + "/playlist.m3u";
    done(db.upsertSource(source));
    return source;
}

// Scans every stored source for src-1 and returns nullopt when it is absent, so the comparison
// against an earlier value also catches a deleted source.
std::optional<QDateTime> TestM3uCatalogWrite::lastSynced(AppDatabase &db)
{
    for (const MediaSource &source : done(db.getAllSources()))
        if (source.id == QStringLiteral("src-1"))
            return source.lastSyncedAt;
    return std::nullopt;
}

// The sync parses and hands over the playlist in parts; the stored rows must be those of the whole parsed
// playlist written at once, both into an empty file (indexes rebuilt) and over an earlier catalogue of the
// same source next to another source.
void TestM3uCatalogWrite::syncStoresWhatTheWholeBundleWriteStores()
{
    // Both files share one sealer and receive the same 40-entry catalogue of src-0, so every write
    // of src-1 must leave that neighbour's rows as the whole-bundle write does.
    const auto sealer = std::make_shared<SecretSealer>(m_dir.filePath("secret.key"));
    AppDatabase synced(m_dir.filePath("synced.db"), sealer);
    AppDatabase plain(m_dir.filePath("plain.db"), sealer);
    const MediaSource source = storedSource(synced);
    storedSource(plain);
    const ParsedCatalogBundle other = M3uParserService::_parseM3uBytes("src-0", playlist(40, "Other"));
    done(synced.replaceCatalogForSource("src-0", other));
    done(plain.replaceCatalogForSource("src-0", other));

    // Downloaded into an empty file, downloaded over the earlier catalogue, then read from a local file.
    for (const auto &[entries, tag] : {std::pair{12000, QStringLiteral("First")},
                                       {7001, QStringLiteral("Next")},
                                       {9000, QStringLiteral("Local")}}) {
        const QByteArray body = playlist(entries, tag);
        MediaSource from = source;
        if (tag == u"Local") {
            QFile file(m_dir.filePath("local.m3u"));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(body) == body.size());
            file.close();
            from.type = SourceType::m3uFile;
            from.filePath = file.fileName();
        } else {
            m_panel->setBody("/playlist.m3u", body, "audio/x-mpegurl");
        }
        const CatalogCounts counts = waitForTask(CatalogSyncService::syncSource(from, synced));
        // Parsed directly from the same bytes so that the counts and the reference write use the
        // whole playlist at once.
        const ParsedCatalogBundle bundle = M3uParserService::_parseM3uBytes(source.id, body);
        QCOMPARE(counts, (CatalogCounts{bundle.channels.size(), bundle.movies.size(), bundle.series.size()}));
        done(plain.replaceCatalogForSource(source.id, bundle));
        const QStringList rows = catalogRows(synced.filePath());
        // Sizes are compared first so that a mismatch reports a row count before the full row
        // diff.
        QCOMPARE(rows.size(), catalogRows(plain.filePath()).size());
        QCOMPARE(rows, catalogRows(plain.filePath()));
        // More rows than entries, since categories are stored alongside the items.
        QVERIFY(rows.size() > entries);
        // The late group and series exist once (the rows above already hold their ids and numbers).
        QCOMPARE(rows.filter(QRegularExpression(QStringLiteral("^categories\\|.*\\|Late Sports\\|"))).size(),
                 1);
        QCOMPARE(
            rows.filter(QRegularExpression(QStringLiteral("^series_items\\|.*\\|Lighthouse 2\\|"))).size(),
            1);
        QVERIFY(lastSynced(synced));
    }
}

void TestM3uCatalogWrite::failedWriteKeepsThePreviousCatalogue_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("conversion fails after some batches were stored") << "producer"
                                                                     << "Catalogue conversion failed";
    QTest::newRow("parse fails after some parts were stored") << "parts"
                                                              << "Catalogue conversion failed";
    QTest::newRow("database full mid-way") << "database"
                                           << "full";
    QTest::newRow("playlist without entries") << "empty"
                                              << "no entries";
}

// A write that fails part-way (its producer, the file, or a playlist with nothing in it) leaves the earlier
// catalogue and sync time as they were, and never hangs the database job.
void TestM3uCatalogWrite::failedWriteKeepsThePreviousCatalogue()
{
    QFETCH(QString, failure);
    QFETCH(QString, message);
    // Each data row gets its own database file, named after the failure, so a failed write cannot
    // affect another row's baseline.
    AppDatabase db(m_dir.filePath(failure + ".db"),
                   std::make_shared<SecretSealer>(m_dir.filePath("secret.key")));
    const MediaSource source = storedSource(db);
    // A successful 300-entry sync sets the baseline rows and sync time that the failed write must
    // leave as they were.
    m_panel->setBody("/playlist.m3u", playlist(300, "Old"), "audio/x-mpegurl");
    waitForTask(CatalogSyncService::syncSource(source, db));
    const QStringList before = catalogRows(db.filePath());
    const auto syncedAt = lastSynced(db);
    QVERIFY(syncedAt);

    // 20000 entries, far more than one batch or part, so each failure strikes after some of the
    // new data was handed over.
    const QByteArray body = playlist(20000, "New");
    QString error;
    if (failure == "producer") {
        ParsedCatalogBundle bundle = M3uParserService::_parseM3uBytes(source.id, body);
        auto feed = std::make_shared<CatalogFeed>(bundle);
        // The feed is made to fail after three batches while a separate thread produces the bundle
        // and the database job consumes it.
        feed->_failAfterBatches(3);
        std::thread producer(
            [feed, bundle = std::move(bundle)]() mutable { feed->produce(std::move(bundle)); });
        error = failureOf(db.replaceCatalogForSource(source.id, feed));
        // Joined only after the write returned, so the write must end on the failure without
        // waiting for the producer.
        producer.join();
    } else if (failure == "parts") {
        // Parts of every table arrive interleaved, as the sync streams them.
        auto feed =
            std::make_shared<CatalogFeed>(CatalogFeed::Plan{true, true, true, 20000, 20000, 20000, 20000});
        feed->_failAfterBatches(5);
        std::thread parser([feed, body, id = source.id] {
            try {
                // The callback passes each parsed part to the feed, and the feed's return value
                // goes back to the parser.
                M3uParserService::_parseM3uBytes(id, body, 1000,
                                                 [&](ParsedCatalogBundle &part) { return feed->add(part); });
                feed->close();
            } catch (...) {
                // A parse error is passed to the feed on close, so the consumer stops with an
                // error instead of waiting for more parts.
                feed->close(std::current_exception());
            }
        });
        error = failureOf(db.replaceCatalogForSource(source.id, feed));
        parser.join();
    } else {
        if (failure == "database") {
            // Page count from the file size at 4096 bytes a page; a cap 400 pages above that
            // leaves room for part of the 20000-entry write but not all of it.
            const qint64 pages = QFileInfo(db.filePath()).size() / 4096;
            done(db._setMaxPageCount(pages + 400));
        }
        // The empty case serves an EXTINF line with no stream address after it, so the playlist
        // has no entries.
        m_panel->setBody("/playlist.m3u", failure == "empty" ? QByteArray("#EXTM3U\n#EXTINF:-1,x\n") : body,
                         "audio/x-mpegurl");
        error = syncFailure(source, &db);
    }
    // The expected text is matched as a case-insensitive substring, and the actual error is
    // printed when it does not match.
    QVERIFY2(error.contains(message, Qt::CaseInsensitive), qPrintable(error));
    QCOMPARE(catalogRows(db.filePath()), before);
    QCOMPARE(lastSynced(db), syncedAt);
}

QTEST_GUILESS_MAIN(TestM3uCatalogWrite)
#include "tst_m3u_catalog_write.moc"
