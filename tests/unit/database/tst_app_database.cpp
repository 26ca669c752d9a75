/*
 * Tests AppDatabase and DatabaseConnection against real SQLite files in temporary folders. It
 * covers the new-file schema, upgrades from older layouts, unreadable files, sealed passwords,
 * which catalogue sections a replacement touches, whole rollback after a failed write, job order
 * on the worker, per-source deletion, interrupts, closing mid-write, the statement cache, and
 * favourites, history and locks. Each test makes its own TempDatabase. A RawSqlite connection
 * builds or damages the file behind the database's back and reads back what was written.
 */
#include "app_database_connection.h"
#include "database_fixture.h"

#include <QFile>
#include <QThread>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Kept in alphabetical order because names() returns sorted names and newFileHasCurrentSchema
// compares the whole list.
const QStringList kAllTables = {"categories",    "category_locks", "epg_programs",  "favorites",
                                "live_channels", "m3u_episodes",   "media_sources", "series_items",
                                "vod_items",     "watch_history"};

// The password passes through unchanged; nullopt stores a source with none. createdMs sets the
// order of getAllSources.
MediaSource xtreamSource(const QString &id, qint64 createdMs, OptText password)
{
    MediaSource s{
        .id = id, .name = "Source " + id, .type = SourceType::xtream, .createdAt = fromEpochMs(createdMs)};
    s.serverUrl = "http://panel.example:8080";
    s.username = "user";
    s.password = std::move(password);
    return s;
}

// The main file and its -wal log are joined; a file that can't be opened adds nothing. Used to
// search both for clear password bytes.
QByteArray rawFiles(const QString &dbPath)
{
    QByteArray bytes;
    for (const QString &suffix : {QString(), QString("-wal")}) {
        QFile f(dbPath + suffix);
        if (f.open(QIODevice::ReadOnly))
            bytes += f.readAll();
    }
    return bytes;
}

} // namespace

class TestAppDatabase : public QObject
{
    Q_OBJECT
  private slots:
    void newFileHasCurrentSchema()
    {
        TempDatabase t;
        // The call runs before the raw connection reads the file, so the schema is in place by
        // then.
        QVERIFY(wait(t->getAllSources()).isEmpty());
        RawSqlite raw(t.path());
        QCOMPARE(raw.value("PRAGMA user_version"), AppDatabase::kSchemaVersion);
        QCOMPARE(raw.names("table"), kAllTables);
        const QStringList indexes = raw.names("index");
        for (const char *name :
             {"idx_categories_lookup", "idx_live_cat", "idx_vod_cat", "idx_series_cat", "idx_m3u_ep_series"})
            QVERIFY2(indexes.contains(name), name);
        sqlite3_stmt *stmt = nullptr;
        // The journal mode comes back as text, which value() cannot read, so a statement is
        // stepped by hand.
        sqlite3_prepare_v2(raw.db, "PRAGMA journal_mode", -1, &stmt, nullptr);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))), QByteArray("wal"));
        sqlite3_finalize(stmt);
    }

    void olderAndNewerFilesUpgrade_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("tables");
        // Each row sets up media_sources plus the listed tables, then stamps this version: v1 has
        // sources only, v2 adds an older favourites table, v7 adds a table the schema doesn't
        // know, which must survive.
        QTest::newRow("v1 only sources") << 1 << QStringList{};
        QTest::newRow("v2 catalogue")
            << 2
            << QStringList{"CREATE TABLE favorites (source_id TEXT NOT NULL, kind TEXT NOT NULL, item_id "
                           "TEXT NOT NULL, title TEXT NOT NULL, stream_url TEXT NOT NULL, poster_url TEXT, "
                           "created_at INTEGER NOT NULL, PRIMARY KEY (source_id, kind, item_id))"};
        QTest::newRow("v7 with its own table") << 7 << QStringList{"CREATE TABLE future_stuff (x TEXT)"};
    }
    void olderAndNewerFilesUpgrade()
    {
        QFETCH(int, version);
        QFETCH(QStringList, tables);
        TempDatabase t;
        // Closes the instance the constructor made, so only the raw connection touches the file
        // while it is prepared.
        t.db.reset();
        {
            RawSqlite raw(t.path());
            raw.exec(
                "CREATE TABLE media_sources (id TEXT PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL, "
                "created_at INTEGER NOT NULL, server_url TEXT, username TEXT, password TEXT, m3u_url TEXT, "
                "file_path TEXT, epg_url TEXT, exp_date TEXT, max_connections TEXT, last_synced_at INTEGER)");
            raw.exec("INSERT INTO media_sources (id, name, type, created_at, m3u_url) "
                     "VALUES ('old', 'Old list', 'm3uUrl', 5, 'http://x/list.m3u')");
            for (const QString &sql : tables)
                raw.exec(sql.toUtf8().constData());
            // The version is stamped last, after all the tables exist.
            raw.exec(QByteArray("PRAGMA user_version = " + QByteArray::number(version)).constData());
        }
        // The upgrade runs here. The old m3u source must come through, its missing password
        // reading as none, and a full catalogue write must then work, giving counts {2, 2, 1}.
        t.reopen();
        const QList<MediaSource> sources = wait(t->getAllSources());
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources[0].m3uUrl, OptText("http://x/list.m3u"));
        QCOMPARE(sources[0].password, OptText());
        wait(t->replaceCatalogForSource("old", sampleBundle("old")));
        QCOMPARE(wait(t->getCatalogCounts("old")), (CatalogCounts{2, 2, 1}));

        RawSqlite raw(t.path());
        QCOMPARE(raw.value("PRAGMA user_version"), AppDatabase::kSchemaVersion);
        QStringList present = raw.names("table");
        for (const QString &table : kAllTables)
            QVERIFY2(present.contains(table), qPrintable(table));
        // The unknown table from the v7 row is kept, not dropped.
        if (version == 7)
            QVERIFY(present.contains("future_stuff"));
    }

    // A version-4 file has no stored guide keys: the upgrade adds the column, fills it from the guide ids of
    // the stored channels (Unicode rules) and keeps every row.
    void version4ChannelsGainTheirGuideKeys()
    {
        TempDatabase t;
        // Four kinds of guide id: a capital with a háček, one wrapped in a tab and a no-break
        // space, a blank one and none. The guide uses the folded, trimmed forms.
        const QList<OptText> ids{QString("\u010cT1.cz"), QString("\tCT2.cz\u00a0"), QString("  "), OptText()};
        ParsedCatalogBundle b;
        b.hasLive = true;
        for (int i = 0; i < ids.size(); ++i)
            b.channels.append(channel("old", QString::number(i), "l1", i, ids[i]));
        wait(t->upsertSource(xtreamSource("old", 1, std::nullopt)));
        wait(t->replaceCatalogForSource("old", b));
        wait(t->replaceEpg("old", {{"old", "\u010dt1.cz", 0, 5000, "Now on one", std::nullopt},
                                   {"old", "ct2.cz", 0, 5000, "Now on two", std::nullopt}}));
        // Reshapes the file as version 4 while AppDatabase is closed; the index must go before its
        // column, since SQLite refuses to drop an indexed column.
        t.db.reset();
        {
            // The version-4 form of the table, with the rows it held.
            RawSqlite raw(t.path());
            raw.exec("DROP INDEX idx_live_guide");
            raw.exec("ALTER TABLE live_channels DROP COLUMN guide_key");
            raw.exec("PRAGMA user_version = 4");
        }
        t.reopen();
        QCOMPARE(wait(t->getCatalogCounts("old")).live, 4);
        // Only the first two channels match guide rows after the upgrade.
        const QList<ChannelItem> guided = wait(t->getLiveChannelsWithEpg("old", std::nullopt, {}, 100));
        QCOMPARE(guided.size(), 2);
        QCOMPARE(guided[0].epgChannelId, ids[0]);
        QCOMPARE(guided[1].epgChannelId, ids[1]);
        RawSqlite raw(t.path());
        QCOMPARE(raw.value("PRAGMA user_version"), AppDatabase::kSchemaVersion);
        // NULL keys print as '-' and rows come in channel-number order 0 to 3: the first two ids
        // folded to čt1.cz and ct2.cz, while the blank and missing ones stay NULL.
        QCOMPARE(raw.text("SELECT group_concat(COALESCE(guide_key, '-'), '|') FROM "
                          "(SELECT guide_key FROM live_channels ORDER BY channel_number)"),
                 QString("\u010dt1.cz|ct2.cz|-|-"));
    }

    // A version-4 file: movies and series without name keys, A-Z indexes on LOWER(name). Opening it adds
    // the keys for the stored rows, and nothing stored is lost.
    void version4FileGetsNameKeys()
    {
        TempDatabase t;
        t.db.reset();
        {
            RawSqlite raw(t.path());
            // Tables in their version-4 shape, without name_key columns, with A-Z indexes on
            // LOWER(name).
            raw.exec(
                "CREATE TABLE vod_items (source_id TEXT NOT NULL, stream_id TEXT NOT NULL, category_id TEXT "
                "NOT NULL, name TEXT NOT NULL, stream_url TEXT NOT NULL, poster_url TEXT, rating TEXT, "
                "container_extension TEXT, added_at INTEGER NOT NULL DEFAULT 0, "
                "PRIMARY KEY (source_id, stream_id))");
            raw.exec(
                "CREATE TABLE series_items (source_id TEXT NOT NULL, series_id TEXT NOT NULL, category_id "
                "TEXT NOT NULL, name TEXT NOT NULL, poster_url TEXT, backdrop_url TEXT, plot TEXT, "
                "cast_info TEXT, genre TEXT, release_date TEXT, rating TEXT, last_modified INTEGER NOT "
                "NULL DEFAULT 0, PRIMARY KEY (source_id, series_id))");
            raw.exec("CREATE INDEX idx_vod_az ON vod_items (source_id, LOWER(name))");
            raw.exec("CREATE INDEX idx_series_az ON series_items (source_id, LOWER(name))");
            raw.exec("INSERT INTO vod_items VALUES ('old', '1', 'c', 'Émile', 'http://x/1.mp4', NULL, '7.0', "
                     "'mp4', 2), ('old', '2', 'c', 'zebra', 'http://x/2.mp4', NULL, NULL, 'mkv', 1)");
            raw.exec("INSERT INTO series_items (source_id, series_id, category_id, name) VALUES "
                     "('old', 's', 'c', 'İstanbul')");
            raw.exec("PRAGMA user_version = 4");
        }
        t.reopen();
        // A search for ÉMILE finds Émile, so accents and case are folded in the stored key;
        // SQLite's built-in LOWER folds ASCII only.
        const QList<VodItem> found =
            wait(t->getVodItems("old", std::nullopt, {}, false, 0, QString("ÉMILE")));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().name, QString("Émile"));
        QCOMPARE(found.first().rating, OptText("7.0"));
        QCOMPARE(wait(t->getVodItems("old", std::nullopt, {}, false, 0, std::nullopt, "az")).size(), 2);
        // The capital dotted İ folds to a plain i.
        QCOMPARE(wait(t->getSeriesItems("old", std::nullopt, {}, false, 0, QString("istanbul"))).size(), 1);

        RawSqlite raw(t.path());
        QCOMPARE(raw.value("PRAGMA user_version"), AppDatabase::kSchemaVersion);
        // Keys written during the upgrade: Émile becomes emile and İstanbul becomes istanbul.
        QCOMPARE(raw.text("SELECT name_key FROM vod_items WHERE stream_id = '1'"), QString("emile"));
        QCOMPARE(raw.text("SELECT name_key FROM series_items"), QString("istanbul"));
        const QStringList indexes = raw.names("index");
        // The old LOWER(name) indexes are gone and the key indexes replace them.
        QVERIFY(!indexes.contains("idx_vod_az") && !indexes.contains("idx_series_az"));
        QVERIFY(indexes.contains("idx_vod_name_key") && indexes.contains("idx_series_name_key"));
        // The A-Z page is read from the key's index, not sorted row by row.
        sqlite3_stmt *plan = nullptr;
        sqlite3_prepare_v2(raw.db,
                           "EXPLAIN QUERY PLAN SELECT * FROM vod_items t WHERE t.source_id = 'old' "
                           "ORDER BY t.name_key ASC LIMIT 120",
                           -1, &plan, nullptr);
        QString details;
        // Column 3 of an EXPLAIN QUERY PLAN row is its detail text; a TEMP B-TREE entry there
        // would mean the ORDER BY is sorted separately.
        while (sqlite3_step(plan) == SQLITE_ROW)
            details +=
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(plan, 3))) + u'\n';
        sqlite3_finalize(plan);
        QVERIFY2(details.contains("idx_vod_name_key") && !details.contains("TEMP B-TREE"),
                 qPrintable(details));
    }

    // A current file that an older version opened since: it set the version back to 4, made its A-Z index
    // again and wrote rows without keys. Opening it here fills the keys of those rows.
    void fileAnOlderVersionWroteToGetsItsKeys()
    {
        TempDatabase t;
        // emptyAll flags every section, so these lists replace the whole catalogue.
        ParsedCatalogBundle b = ParsedCatalogBundle::emptyAll();
        b.channels = {channel("old", "1", "l1", 1, QString("\u010cT1.cz"))};
        b.movies = {movie("old", "m", "c", "\u00c9mile")};
        b.series = {series("old", "s", "c", "\u0130stanbul")};
        wait(t->upsertSource(xtreamSource("old", 1, std::nullopt)));
        wait(t->replaceCatalogForSource("old", b));
        wait(t->replaceEpg("old", {{"old", "\u010dt1.cz", 0, 5000, "Now", std::nullopt}}));
        t.db.reset();
        {
            RawSqlite raw(t.path());
            // Mimics an older writer: keys cleared, its A-Z index made again and the version set
            // back to 4.
            raw.exec("UPDATE live_channels SET guide_key = NULL");
            raw.exec("UPDATE vod_items SET name_key = ''");
            raw.exec("UPDATE series_items SET name_key = ''");
            raw.exec("CREATE INDEX idx_vod_az ON vod_items (source_id, LOWER(name))");
            raw.exec("PRAGMA user_version = 4");
        }
        t.reopen();
        // After reopening, the guide match and both name searches work again, which needs the keys
        // to be refilled.
        QCOMPARE(wait(t->getLiveChannelsWithEpg("old", std::nullopt, {}, 100)).size(), 1);
        QCOMPARE(wait(t->getVodItems("old", std::nullopt, {}, false, 0, QString("emile"))).size(), 1);
        QCOMPARE(wait(t->getSeriesItems("old", std::nullopt, {}, false, 0, QString("istanbul"))).size(), 1);
        RawSqlite raw(t.path());
        QCOMPARE(raw.value("PRAGMA user_version"), AppDatabase::kSchemaVersion);
        QVERIFY(!raw.names("index").contains("idx_vod_az"));
    }

    void unreadableFilesFailClearly_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("truncateReal");
        // 64 KiB of bytes that form no SQLite header.
        QByteArray noise(64 * 1024, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 2654435761u) >> 13);
        QTest::newRow("random bytes") << noise << false;
        QTest::newRow("text file") << QByteArray("#EXTM3U\n#EXTINF:-1,Channel\nhttp://x/1.ts\n") << false;
        // Empty here; the test fills it with the head of a real database.
        QTest::newRow("truncated database") << QByteArray() << true;
    }
    void unreadableFilesFailClearly()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, truncateReal);
        TempDatabase t;
        if (truncateReal) {
            addSources(*t.db, {"a"});
            ParsedCatalogBundle big = sampleBundle("a");
            // 3000 extra channels make the file large enough that cutting it loses real pages.
            for (int i = 0; i < 3000; ++i)
                big.channels << channel("a", QString::number(i), "l1", i);
            wait(t->replaceCatalogForSource("a", big));
            t.db.reset(); // checkpoints the log into the file
            QFile f(t.path());
            QVERIFY(f.open(QIODevice::ReadWrite));
            // More than two 4096-byte pages, so the cut below drops data.
            QVERIFY(f.size() > 8192);
            content = f.read(4096 + 100); // header page and a bit of the next
            f.close();
            // Without the log and shared-memory files only the cut main file is left to open.
            QFile::remove(t.path() + "-wal");
            QFile::remove(t.path() + "-shm");
        }
        QFile f(t.path());
        // The content replaces the database file before the next AppDatabase sees it.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        t.reopen();

        const QString first = failureOf(t->getAllSources());
        // The error names the catalogue database and passes on SQLite's own wording; reads and
        // writes after it fail too.
        QVERIFY2(first.startsWith("Catalogue database"), qPrintable(first));
        QVERIFY2(first.contains("not a database") || first.contains("malformed") || first.contains("corrupt"),
                 qPrintable(first));
        QVERIFY(!failureOf(t->getCatalogCounts("a")).isEmpty());
        QVERIFY(!failureOf(t->replaceCatalogForSource("a", sampleBundle("a"))).isEmpty());

        // Opening is tried again on the next call: once the bad file is gone, the database works.
        QFile::remove(t.path());
        QFile::remove(t.path() + "-wal");
        QFile::remove(t.path() + "-shm");
        // The first call after the removal must open and create a fresh file.
        wait(t->upsertSource(xtreamSource("b", 1, std::nullopt)));
        QCOMPARE(wait(t->getAllSources()).size(), 1);
    }

    void sourcesRoundTripWithSealedPassword()
    {
        TempDatabase t;
        // Contains a non-ASCII letter, so the UTF-8 and UTF-16 searches below look for different
        // bytes.
        const QString secret = QStringLiteral("s3cr3t-P\u00e4ss-%1").arg(1234567);
        MediaSource a = xtreamSource("a", 1000, secret);
        a.lastSyncedAt = fromEpochMs(2000);
        MediaSource b = xtreamSource("b", 3000, std::nullopt);
        b.type = SourceType::m3uFile;
        b.filePath = "/home/me/list.m3u";
        wait(t->upsertSource(a));
        wait(t->upsertSource(b));
        // The last-synced update goes through its own call, and the expected record is brought in
        // line.
        wait(t->updateSourceLastSynced("b", fromEpochMs(9000)));
        b.lastSyncedAt = fromEpochMs(9000);

        const QList<MediaSource> sources = wait(t->getAllSources());
        QCOMPARE(sources, (QList<MediaSource>{b, a})); // newest first, clear password in memory
        RawSqlite raw(t.path());
        // Only b's password is NULL; a's is stored, but sealed.
        QCOMPARE(raw.value("SELECT COUNT(*) FROM media_sources WHERE password IS NULL"), 1);

        // Neither the database nor its log holds the clear password, in UTF-8 or UTF-16.
        const QByteArray bytes = rawFiles(t.path());
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.contains(secret.toUtf8()));
        // The UTF-16 search uses the string's own code units in host byte order.
        QVERIFY(
            !bytes.contains(QByteArray(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2)));
        // Not even the start of the secret appears in the stored bytes.
        QVERIFY(!bytes.contains("s3cr3t"));
    }

    void unsealablePasswordReadsAsNone()
    {
        TempDatabase t;
        wait(t->upsertSource(xtreamSource("a", 1, QString("pw"))));
        // Another user's key (as after copying the file elsewhere): the source stays, without a password.
        t.reopen(t.dir.filePath("other.key"));
        QList<MediaSource> sources = wait(t->getAllSources());
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources[0].password, OptText());
        QCOMPARE(sources[0].username, OptText("user"));

        RawSqlite raw(t.path());
        // Written through a raw connection while AppDatabase is still open; after reopening with
        // the usual key, the text cannot be unsealed and the row still loads.
        raw.exec("UPDATE media_sources SET password = 'not base64 at all!!'");
        t.reopen();
        sources = wait(t->getAllSources());
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources[0].password, OptText());
    }

    void replaceKeepsUnflaggedSections()
    {
        TempDatabase t;
        addSources(*t.db, {"a", "b"});
        wait(t->replaceCatalogForSource("a", sampleBundle("a")));
        wait(t->replaceCatalogForSource("b", sampleBundle("b")));

        ParsedCatalogBundle liveOnly;
        liveOnly.hasLive = true;
        // Only live is flagged, so the movie category and movie in this bundle must be ignored.
        liveOnly.categories = {{"a", "l9", CatalogKind::live, "New", 0},
                               {"a", "m9", CatalogKind::movie, "X", 0}};
        liveOnly.channels = {channel("a", "c9", "l9", 9)};
        liveOnly.movies = {movie("a", "ignored", "m9", "Ignored")};
        wait(t->replaceCatalogForSource("a", liveOnly));

        // Live channels are replaced by the new list. Movies, movie categories and episodes from
        // sampleBundle stay, and the live categories shrink to l9 alone.
        QCOMPARE(wait(t->getLiveChannels("a", std::nullopt, {}, false, 0)), liveOnly.channels);
        const QList<VodItem> movies = wait(t->getVodItems("a", std::nullopt, {}, false, 0));
        QCOMPARE(movies.size(), 2);
        QVERIFY(std::all_of(movies.begin(), movies.end(),
                            [](const VodItem &m) { return m.streamId != "ignored"; }));
        QCOMPARE(wait(t->getCategories("a", CatalogKind::movie)).size(), 2);
        QCOMPARE(wait(t->getCategories("a", CatalogKind::live)).size(), 1);
        QCOMPARE(wait(t->getM3uEpisodes("a", "x1")).size(), 1);

        // Every section flagged with empty lists clears the source's catalogue, episodes included.
        wait(t->replaceCatalogForSource("a", ParsedCatalogBundle::emptyAll()));
        QCOMPARE(wait(t->getCatalogCounts("a")), CatalogCounts::zero());
        for (CatalogKind kind : {CatalogKind::live, CatalogKind::movie, CatalogKind::series})
            QVERIFY(wait(t->getCategories("a", kind)).isEmpty());
        QVERIFY(wait(t->getM3uEpisodes("a", "x1")).isEmpty());
        QCOMPARE(wait(t->getCatalogCounts("b")), (CatalogCounts{2, 2, 1})); // other source untouched
    }

    void failedWritesRollBackWhole()
    {
        TempDatabase t;
        addSources(*t.db, {"a"});
        const ParsedCatalogBundle before = sampleBundle("a");
        wait(t->replaceCatalogForSource("a", before));
        QList<EpgProgram> guide;
        for (int i = 0; i < 50; ++i)
            guide << program("a", "news.one", i * 1000, i * 1000 + 1000, "P" + QString::number(i));
        wait(t->replaceEpg("a", guide));

        // A full disk: the file may not grow beyond what it has now.
        RawSqlite raw(t.path());
        const qint64 pages = raw.value("PRAGMA page_count");
        // Caps the file two pages above its present size, so any large write runs out of room.
        wait(t->_setMaxPageCount(pages + 2));

        ParsedCatalogBundle big = sampleBundle("a");
        big.channels.clear();
        for (int i = 0; i < 20000; ++i)
            big.channels << channel("a", "n" + QString::number(i), "l1", i);
        // Index definitions are captured so a failed large write must leave them exactly as they
        // were.
        const QString indexesBefore = indexSql(raw);
        QString error = failureOf(t->replaceCatalogForSource("a", big));
        QVERIFY2(error.contains("full"), qPrintable(error));
        QCOMPARE(indexSql(raw), indexesBefore);
        // The failed replacement leaves the earlier channels, counts and categories in place.
        QCOMPARE(wait(t->getLiveChannels("a", std::nullopt, {}, false, 0)), before.channels);
        QCOMPARE(wait(t->getCatalogCounts("a")), (CatalogCounts{2, 2, 1}));
        QCOMPARE(wait(t->getCategories("a", CatalogKind::live)).size(), 2);

        QList<EpgProgram> bigGuide;
        for (int i = 0; i < 20000; ++i)
            bigGuide << program("a", "ch" + QString::number(i % 50), i * 1000, i * 1000 + 1000,
                                "Long title " + QString::number(i));
        error = failureOf(t->replaceEpg("a", bigGuide));
        QVERIFY2(error.contains("full"), qPrintable(error));
        // All 50 original programmes for news.one are still there after the failed guide write.
        QCOMPARE(wait(t->getPrograms("a", {"news.one"}, 0, 1'000'000)).value("news.one"), guide);

        // A failure after several deletes: none of them stays.
        wait(t->_setMaxPageCount(1'000'000));
        // Restores the source row and adds a lock, so deleteSource has rows to remove in several
        // tables.
        wait(t->upsertSource(xtreamSource("a", 1, std::nullopt)));
        wait(t->setCategoryLock("l1", CatalogKind::live, true, "a"));
        // The trigger makes the guide delete fail partway through deleteSource, after any earlier
        // deletes.
        raw.exec("CREATE TRIGGER stop_guide_delete BEFORE DELETE ON epg_programs "
                 "BEGIN SELECT RAISE(ABORT, 'guide is busy'); END");
        error = failureOf(t->deleteSource("a"));
        QVERIFY2(error.contains("guide is busy"), qPrintable(error));
        // The source, its catalogue, categories and episodes all survive the failed deletion.
        QCOMPARE(wait(t->getAllSources()).size(), 1);
        QCOMPARE(wait(t->getCatalogCounts("a")), (CatalogCounts{2, 2, 1}));
        QCOMPARE(wait(t->getCategories("a", CatalogKind::live)).size(), 2);
        QCOMPARE(wait(t->getM3uEpisodes("a", "x1")).size(), 1);
        raw.exec("DROP TRIGGER stop_guide_delete");

        // And the connection is usable afterwards.
        wait(t->replaceCatalogForSource("a", big));
        QCOMPARE(wait(t->getCatalogCounts("a")).live, 20000);
        QCOMPARE(indexSql(raw), indexesBefore);
    }

    // Large replacements take other paths (the table emptied whole, indexes rebuilt after the rows): rows,
    // text and the schema's indexes must come out the same as with small ones.
    void largeReplacementsKeepRowsTextAndIndexes()
    {
        TempDatabase t;
        // Makes the file and schema exist before the raw connection reads its indexes.
        wait(t->getAllSources());
        addSources(*t.db, {"a", "b"});
        RawSqlite raw(t.path());
        const QString schemaIndexes = indexSql(raw);
        QVERIFY(schemaIndexes.contains("idx_vod_name_key"));

        ParsedCatalogBundle big = ParsedCatalogBundle::emptyAll();
        // Names with accents, CJK, an emoji and an empty string check that text survives exactly
        // on the large path; every third channel has no logo.
        const QStringList names = {"Ünïcode café", "日本語 ニュース", "Film 🎬 night", "", "plain"};
        for (int i = 0; i < 6000; ++i) {
            ChannelItem c = channel("a", QString::number(100000 + i), "l1", i);
            c.name = names[i % names.size()] + QString::number(i);
            c.logoUrl = i % 3 == 0 ? OptText() : OptText(names[i % names.size()]);
            big.channels << c;
            big.movies << movie("a", QString::number(i), "m1", names[i % names.size()], QString("5.0"), i);
        }
        const auto check = [&] {
            QCOMPARE(wait(t->getCatalogCounts("a")), (CatalogCounts{6000, 6000, 0}));
            // The first page, which this comparison fixes at 200 rows, must match the first 200
            // channels in order.
            QCOMPARE(wait(t->getLiveChannels("a", std::nullopt, {}, false, 0)), big.channels.mid(0, 200));
            // Offset 5800 within category l1 gives the last 200 channels.
            QCOMPARE(wait(t->getLiveChannels("a", QString("l1"), {}, false, 5800)), big.channels.mid(5800));
            const QList<VodItem> found =
                wait(t->getVodItems("a", std::nullopt, {}, false, 0, QString("ニュース")));
            // Every fifth movie, 1200 in all, contains ニュース; the search returns a page of 120.
            QCOMPARE(found.size(), 120);
            QCOMPARE(found[0].name, QString("日本語 ニュース"));
            QCOMPARE(indexSql(raw), schemaIndexes);
        };

        // Another source in the same tables: its rows stay, only ours are replaced.
        wait(t->replaceCatalogForSource("b", sampleBundle("b")));
        wait(t->replaceCatalogForSource("a", big));
        wait(t->replaceCatalogForSource("a", big));
        check();
        QCOMPARE(wait(t->getCatalogCounts("b")), (CatalogCounts{2, 2, 1}));

        // The only source: the tables are emptied whole and refilled.
        wait(t->deleteSource("b"));
        wait(t->replaceCatalogForSource("a", big));
        check();
        QCOMPARE(raw.text("PRAGMA integrity_check"), QString("ok"));
    }

    // The compact form a guide sync stores: the same rows as records give, the first of a repeated
    // (channel, start) kept, a missing description stored as NULL and text exact.
    void guideRowsStoreLikeRecords()
    {
        TempDatabase t;
        addSources(*t.db, {"a"});
        GuideRows rows;
        // Channel and title ids are interned once and reused; the same title text gives the same
        // index.
        const int news = rows.channelIndex("news.one");
        const int kids = rows.channelIndex("kids");
        const QByteArray film = QString("Film 🎬 Ünï").toUtf8();
        const QByteArray about = QString("Über 日本").toUtf8();
        rows.append(news, 0, 10, rows.titleIndex(film), about);
        rows.append(news, 10, 20, rows.titleIndex("Plain"), std::nullopt);
        // Same channel and start as the row before it, so it is dropped when stored; GuideRows
        // itself still counts it, as size() shows.
        rows.append(news, 10, 30, rows.titleIndex("Repeat"), QByteArrayView("dropped"));
        rows.append(kids, 0, 10, rows.titleIndex(film), QByteArrayView(""));
        QCOMPARE(rows.size(), 4);
        const QList<EpgProgram> records = rows.toPrograms("a");
        QCOMPARE(records[0].title, QString("Film 🎬 Ünï"));
        QCOMPARE(records[0].description, OptText("Über 日本"));
        QCOMPARE(records[1].description, OptText());
        // An empty description stays empty; only a missing one becomes nullopt.
        QCOMPARE(records[3].description, OptText(""));

        // An earlier guide is stored first, so the compact form must replace it.
        wait(t->replaceEpg("a", {program("a", "news.one", 0, 5, "Old")}));
        wait(t->replaceEpg("a", rows));
        const auto stored = wait(t->getPrograms("a", {"news.one", "kids"}, 0, 100));
        QCOMPARE(stored.value("news.one"), (QList<EpgProgram>{records[0], records[1]}));
        QCOMPARE(stored.value("kids"), (QList<EpgProgram>{records[3]}));
        RawSqlite raw(t.path());
        // Only records[1] is stored with a NULL description; the empty one for kids is kept as
        // text.
        QCOMPARE(raw.value("SELECT COUNT(*) FROM epg_programs WHERE description IS NULL"), 1);
    }

    void jobsRunInOrderOnTheWorkerEvenWhenAwaitedBlocking()
    {
        TempDatabase t;
        addSources(*t.db, {"a"});
        ParsedCatalogBundle big;
        big.hasLive = true;
        for (int i = 0; i < 30000; ++i)
            big.channels << channel("a", QString::number(i), "l1", i);
        // Queued and not awaited; the count job below is queued after it.
        QFuture<void> replacement = t->replaceCatalogForSource("a", big);
        // Waiting on a queued job must not run it early on the waiting thread.
        QCOMPARE(wait(t->getCatalogCounts("a")).live, 30000);
        // The count can only be 30000 if the replacement ran first, on the worker.
        QVERIFY(replacement.isFinished());
    }

    void deleteSourceRemovesOnlyItsRows()
    {
        TempDatabase t;
        // Every table of kAllTables gets rows for both sources, so deleting a can be checked table
        // by table.
        for (const QString src : {"a", "b"}) {
            wait(t->upsertSource(xtreamSource(src, 1, QString("pw"))));
            wait(t->replaceCatalogForSource(src, sampleBundle(src)));
            wait(t->replaceEpg(src, {program(src, "news.one", 0, 10, "P")}));
            wait(
                t->toggleFavorite({src, CatalogKind::live, "c1", "Channel", "http://x", fromEpochMs(1), {}}));
            wait(t->upsertWatchHistory(
                {src, CatalogKind::movie, "v1", "Alpha", "http://x", 5, 10, fromEpochMs(2), {}, {}}));
            wait(t->setCategoryLock("l1", CatalogKind::live, true, src));
        }
        wait(t->deleteSource("a"));

        RawSqlite raw(t.path());
        for (const QString &table : kAllTables) {
            // media_sources keys its rows by id; every other table by source_id.
            const QByteArray column = table == "media_sources" ? "id" : "source_id";
            QCOMPARE(raw.value("SELECT COUNT(*) FROM " + table.toUtf8() + " WHERE " + column + " = 'a'"), 0);
            QVERIFY2(raw.value("SELECT COUNT(*) FROM " + table.toUtf8() + " WHERE " + column + " = 'b'") > 0,
                     qPrintable(table));
        }
    }

    // A source deleted (or dismissed) while its download runs: every write of that download arrives after
    // the deletion and must leave no row behind.
    void writesOfAGoneSourceLeaveNoRows()
    {
        TempDatabase t;
        addSources(*t.db, {"a", "gone"});
        wait(t->replaceCatalogForSource("a", sampleBundle("a")));
        // The deletion is queued but not awaited, so every write below lands after it.
        const QFuture<void> deletion = t->deleteSource("gone");
        GuideRows rows;
        rows.append(rows.channelIndex("news.one"), 0, 10, rows.titleIndex("P"), std::nullopt);

        wait(t->replaceCatalogForSource("gone", sampleBundle("gone")));
        wait(t->replaceEpg("gone", {program("gone", "news.one", 0, 10, "P")}));
        wait(t->replaceEpg("gone", rows));
        // The favourite is reported as not added.
        QCOMPARE(wait(t->toggleFavorite(
                     {"gone", CatalogKind::live, "c1", "Channel", "http://x", fromEpochMs(1), {}})),
                 false);
        wait(t->upsertWatchHistory(
            {"gone", CatalogKind::movie, "v1", "Alpha", "http://x", 5, 10, fromEpochMs(2), {}, {}}));
        wait(t->setCategoryLock("l1", CatalogKind::live, true, "gone"));
        wait(t->updateSourceLastSynced("gone", fromEpochMs(3)));
        // A source id that was never added leaves nothing either.
        wait(t->replaceCatalogForSource("never", sampleBundle("never")));
        QVERIFY(deletion.isFinished());

        RawSqlite raw(t.path());
        for (const QString &table : kAllTables) {
            const QByteArray column = table == "media_sources" ? "id" : "source_id";
            // Only rows of source a may remain in any table.
            QCOMPARE(raw.value("SELECT COUNT(*) FROM " + table.toUtf8() + " WHERE " + column + " <> 'a'"), 0);
        }
        QCOMPARE(wait(t->getCatalogCounts("a")), (CatalogCounts{2, 2, 1}));
    }

    // Quit interrupts the write in flight. SQLite forgets an interrupt that arrives between two statements,
    // so the transaction must stop wherever the interrupt lands and roll back whole, and nothing may run
    // after it.
    void interruptRollsBackWhereverItLands_data()
    {
        // The rows are inserted one per statement, so 0 interrupts before any insert, 1 between
        // two inserts and 3 after the last, before the commit.
        QTest::addColumn<int>("landsAfter"); // rows inserted before the interrupt
        QTest::newRow("before the first statement") << 0;
        QTest::newRow("between two statements") << 1;
        QTest::newRow("just before the commit") << 3;
    }
    void interruptRollsBackWhereverItLands()
    {
        QFETCH(int, landsAfter);
        QTemporaryDir dir;
        const QString path = dir.filePath("interrupt.db");
        DatabaseConnection db(path);
        // DatabaseConnection is driven directly here, without AppDatabase or its worker.
        db.ensureOpen();
        db.exec("CREATE TABLE t (x INTEGER)");
        bool failed = false;
        try {
            db.transaction([&] {
                for (int i = 0; i < 3; ++i) {
                    if (i == landsAfter)
                        db.interrupt();
                    Statement s = db.prepare("INSERT INTO t VALUES (?)");
                    s.bind(1, qint64(i));
                    s.execute();
                }
                if (landsAfter == 3)
                    db.interrupt();
            });
        } catch (const AppError &e) {
            failed = true;
            QVERIFY2(e.message().contains("interrupt"), qPrintable(e.message()));
        }
        QVERIFY(failed);
        // The connection refuses any further statement after the interrupt.
        QVERIFY_THROWS_EXCEPTION(AppError, db.exec("INSERT INTO t VALUES (9)"));
        RawSqlite raw(path);
        // The table is empty whatever the landing point, so no insert was committed.
        QCOMPARE(raw.value("SELECT COUNT(*) FROM t"), 0);
    }

    // Closed at any moment of a large replacement: the file holds the old catalogue or the new one, whole.
    void closeDuringAWriteKeepsOldOrNew()
    {
        ParsedCatalogBundle big;
        big.hasLive = true;
        for (int i = 0; i < 40000; ++i)
            big.channels << channel("a", QString::number(i), "l1", i);
        // Close is called at several moments after the large write starts, including at once.
        for (const int delayMs : {0, 5, 20, 60, 150}) {
            TempDatabase t;
            addSources(*t.db, {"a"});
            wait(t->replaceCatalogForSource("a", sampleBundle("a")));
            const QFuture<void> write = t->replaceCatalogForSource("a", big);
            QThread::msleep(delayMs);
            // A zero timeout closes without waiting for the write to end.
            t->close(std::chrono::milliseconds(0));
            // The write's future has ended by the time close returns.
            QVERIFY(write.isFinished());
            QCOMPARE(failureOf(t->getCatalogCounts("a")), QString("Catalogue database closed"));
            t.reopen();
            // A reopened file has the sample's 2 channels or all 40000, never a part.
            const qint64 live = wait(t->getCatalogCounts("a")).live;
            QVERIFY2(live == 2 || live == 40000, qPrintable(QString::number(live)));
            RawSqlite raw(t.path());
            QCOMPARE(raw.text("PRAGMA integrity_check"), QString("ok"));
        }
    }

    // Paging and guide queries have one text per list length: the cache must keep what is used now.
    void statementCacheEvictsLeastRecentlyUsed()
    {
        QTemporaryDir dir;
        DatabaseConnection db(dir.filePath("cache.db"));
        db.ensureOpen();
        constexpr int kMax = DatabaseConnection::kMaxCachedStatements;
        // Each number gives a distinct statement text, so each takes its own cache slot.
        const auto numbered = [](int i) { return "SELECT " + QByteArray::number(i); };
        const auto run = [&](const QByteArray &sql) {
            Statement s = db.prepare(sql);
            // -1 when the statement returns no row.
            return s.step() ? s.integer(0) : -1;
        };
        const QByteArray hot = "SELECT COUNT(*) FROM media_sources";
        // Three times the cache limit, so the earliest texts must be evicted.
        for (int i = 0; i < 3 * kMax; ++i)
            QCOMPARE(run(numbered(i)), i);
        QCOMPARE(run(hot), 0);
        // hot is reused every 20 new texts, which keeps it recent enough to stay cached while the
        // rest come and go.
        for (int i = 3 * kMax; i < 10 * kMax; ++i) {
            QCOMPARE(run(numbered(i)), i);
            if (i % 20 == 0)
                QCOMPARE(run(hot), 0);
            QVERIFY(db.cachedStatementCount() <= kMax);
        }
        QVERIFY(db.isCached(hot));
        QVERIFY(db.isCached(numbered(10 * kMax - 1)));
        QVERIFY(!db.isCached(numbered(0)));
        QCOMPARE(run(numbered(0)), 0); // evicted texts are prepared again

        // A statement in use is never finalised under its holder; the same text meanwhile gets its own.
        Statement held = db.prepare(hot);
        for (int i = 0; i < 2 * kMax; ++i)
            QCOMPARE(run(numbered(20 * kMax + i)), 20 * kMax + i);
        // The same text prepared again while held still runs on its own statement.
        QCOMPARE(run(hot), 0);
        // The held statement still works after all that eviction.
        QVERIFY(held.step());
        QCOMPARE(held.integer(0), 0);
        QVERIFY(db.cachedStatementCount() <= kMax);
    }

    void favoritesHistoryAndLocks()
    {
        TempDatabase t;
        addSources(*t.db, {"a", "b"});
        const FavoriteItem fav{
            "a", CatalogKind::movie, "v1", "Alpha", "http://x", fromEpochMs(10), QString("http://p")};
        // true means the favourite was added; the same call again removes it and returns false.
        QCOMPARE(wait(t->toggleFavorite(fav)), true);
        QCOMPARE(wait(t->getFavorites("a")), QList<FavoriteItem>{fav});
        QCOMPARE(wait(t->toggleFavorite(fav)), false);
        QVERIFY(wait(t->getFavorites("a")).isEmpty());

        // Items 0 to 29, watched at 1000 to 1029 ms.
        for (int i = 0; i < 30; ++i)
            wait(t->upsertWatchHistory({"a",
                                        CatalogKind::movie,
                                        QString::number(i),
                                        "T",
                                        "http://x",
                                        i,
                                        100,
                                        fromEpochMs(1000 + i),
                                        {},
                                        {}}));
        WatchHistoryItem latest{
            "a", CatalogKind::movie, "3", "T", "http://x", 77, 100, fromEpochMs(5000), QString("sub"), {}};
        // Updates item 3 to the latest time, 5000.
        wait(t->upsertWatchHistory(latest));
        const QList<WatchHistoryItem> history = wait(t->getWatchHistory("a"));
        QCOMPARE(history.size(), 25);
        QCOMPARE(history.first(), latest);
        // History keeps 25 entries, newest first: item 3, then items 29 down to 6.
        QCOMPARE(history.last().itemId, QString("6"));
        QCOMPARE(wait(t->getWatchHistoryItem("3", CatalogKind::movie, "a")), std::optional(latest));
        // The entry is looked up by kind too; the same id as a series finds nothing.
        QCOMPARE(wait(t->getWatchHistoryItem("3", CatalogKind::series, "a")), std::nullopt);

        wait(t->setCategoryLock("l1", CatalogKind::live, true, "a"));
        wait(t->setCategoryLock("m1", CatalogKind::movie, false, "a"));
        wait(t->setCategoryLock("l1", CatalogKind::live, true, "b"));
        // Locks are keyed as kind:category; a false lock is still listed, and b's lock is not
        // included.
        QCOMPARE(wait(t->getCategoryLocks("a")),
                 (QHash<QString, bool>{{"live:l1", true}, {"movie:m1", false}}));
        // Clears locks for every source, b included.
        wait(t->clearAllCategoryLocks());
        QVERIFY(wait(t->getCategoryLocks("a")).isEmpty());
        QVERIFY(wait(t->getCategoryLocks("b")).isEmpty());
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is in this .cpp file.
QTEST_GUILESS_MAIN(TestAppDatabase)
#include "tst_app_database.moc"
