#include "catalog_models.h"

#include <QTest>

using namespace orvane;

class TestCatalogModels : public QObject
{
    Q_OBJECT
  private slots:
    void enumLookups()
    {
        QCOMPARE(sourceTypeFromName("XTREAM"), SourceType::m3uUrl);
        QCOMPARE(sourceTypeFromName("localVideo"), SourceType::localVideo);
        QCOMPARE(catalogKindFromName(""), CatalogKind::live);
        QCOMPARE(catalogKindFromName("series"), CatalogKind::series);
        QCOMPARE(sourceTypeText(SourceType::xtream), QString("SourceType.xtream"));
        QCOMPARE(itemKey(CatalogKind::movie, "42"), QString("movie:42"));
    }

    void catalogNameKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("ascii") << "The Matrix 2"
                               << "the matrix 2";
        QTest::newRow("latin accents") << "Émile Zöllner Peña"
                                       << "emile zollner pena";
        QTest::newRow("decomposed accents") << "E\u0301MILE"
                                            << "emile";
        QTest::newRow("sharp s") << "Straße ẞ"
                                 << "strasse ss";
        QTest::newRow("turkish i") << "İSTANBUL ılık"
                                   << "istanbul ilik";
        QTest::newRow("greek final sigma") << "ΟΔΟΣ οδός"
                                           << "οδοσ οδοσ";
        QTest::newRow("cyrillic") << "Ёлка"
                                  << "елка";
        QTest::newRow("compatibility forms") << "ﬁlm Ｎｅｗｓ"
                                             << "film news";
        // Marks outside the Latin, Greek and Cyrillic accents carry meaning: kept.
        QTest::newRow("arabic marks kept") << "مُسَلْسَل"
                                           << "مُسَلْسَل";
        QTest::newRow("devanagari kept") << "हिंदी"
                                         << "हिंदी";
    }
    void catalogNameKey()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(orvane::catalogNameKey(name), key.normalized(QString::NormalizationForm_KD));
    }

    void subtitlePreview_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("xtream port hidden") << int(SourceType::xtream) << "http://h.example:8080"
                                            << "U"
                                            << "" << QString::fromUtf8("h.example \u2022 U");
        QTest::newRow("xtream no user") << int(SourceType::xtream) << "http://h.example:8080"
                                        << ""
                                        << "" << QString::fromUtf8("h.example \u2022 ");
        QTest::newRow("m3u url") << int(SourceType::m3uUrl) << ""
                                 << ""
                                 << ""
                                 << "";
        QTest::newRow("windows path") << int(SourceType::m3uFile) << ""
                                      << ""
                                      << "C:\\Users\\me\\family.m3u"
                                      << "family.m3u";
        QTest::newRow("unix path") << int(SourceType::localVideo) << ""
                                   << ""
                                   << "/home/me/a/b.mkv"
                                   << "b.mkv";
        QTest::newRow("no path") << int(SourceType::m3uFile) << ""
                                 << ""
                                 << ""
                                 << "";
        // Addresses as users paste them: read as a browser reads them, and never shown with a password.
        const int m3u = int(SourceType::m3uUrl);
        QTest::newRow("space and | in query")
            << m3u << " http://h.example/get.php?username=u&password=secret&type=m3u plus|x "
            << ""
            << ""
            << "h.example";
        QTest::newRow("unicode host") << m3u << QString::fromUtf8("http://b\u00fccher.de/list.m3u") << ""
                                      << "" << QString::fromUtf8("b\u00fccher.de");
        QTest::newRow("user info") << m3u << "http://me:secret@h.example:8080/list.m3u"
                                   << ""
                                   << ""
                                   << "h.example";
        QTest::newRow("xtream user info") << int(SourceType::xtream) << "http://me:secret@h.example"
                                          << "U"
                                          << "" << QString::fromUtf8("h.example \u2022 U");
        QTest::newRow("unparsable port, credentials masked")
            << m3u << "http://me:secret@h.example:99999/get.php?username=u&password=secret&type=m3u"
            << ""
            << ""
            << "http://h.example:99999/get.php?username=u&password=***&type=m3u";
        QTest::newRow("unparsable host, query password masked")
            << m3u << "http://bad host/get.php?PASSWORD=secret#top"
            << ""
            << ""
            << "http://bad host/get.php?PASSWORD=***#top";
        QTest::newRow("unparsable, no scheme") << int(SourceType::videoUrl) << "//me:secret@h.example:99999/x"
                                               << ""
                                               << ""
                                               << "//h.example:99999/x";
    }
    void subtitlePreview()
    {
        QFETCH(int, type);
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        MediaSource s{
            .id = "1", .name = "n", .type = SourceType(type), .createdAt = QDateTime::currentDateTime()};
        if (!server.isEmpty())
            (s.type == SourceType::m3uUrl ? s.m3uUrl : s.serverUrl) = server;
        if (!user.isEmpty())
            s.username = user;
        if (!path.isEmpty())
            s.filePath = path;
        QCOMPARE(s.subtitlePreview(), expected);
        QVERIFY(!s.subtitlePreview().contains("secret"));
    }

    void sourceRoundTrip()
    {
        MediaSource s{.id = "a", .name = "A", .type = SourceType::xtream, .createdAt = fromEpochMs(1000)};
        s.serverUrl = "http://x";
        s.lastSyncedAt = fromEpochMs(2000);
        const QVariantMap row = s.toMap();
        QCOMPARE(row.size(), 13);
        QVERIFY(row.value("password").isNull());
        QCOMPARE(row.value("created_at").toLongLong(), 1000);
        QCOMPARE(MediaSource::fromMap(row), s);
        QCOMPARE(MediaSource::columns().size(), 13);
    }

    void rowDefaults()
    {
        const auto h = WatchHistoryItem::fromMap({{"source_id", "s"},
                                                  {"kind", "movie"},
                                                  {"item_id", "1"},
                                                  {"title", "t"},
                                                  {"stream_url", "u"},
                                                  {"updated_at", 5}});
        QCOMPARE(h.positionMs, 0);
        QCOMPARE(h.durationMs, 0);
        QVERIFY(!h.subtitle);
        const auto e = M3uEpisodeRecord::fromMap({{"source_id", "s"},
                                                  {"series_id", "x"},
                                                  {"episode_id", "e"},
                                                  {"title", "t"},
                                                  {"stream_url", "u"}});
        QCOMPARE(e.seasonNumber, 1);
        QCOMPARE(e.episodeNumber, 1);
        QCOMPARE(FavoriteItem::columns().last(), QString("created_at"));
        QCOMPARE(WatchHistoryItem::columns().at(4), QString("subtitle"));
    }

    void epgHelpers()
    {
        QCOMPARE(EpgProgram::normalizeId("  BBC.One.UK \t"), QString("bbc.one.uk"));
        EpgProgram p{.startMs = 1000, .stopMs = 1000};
        QCOMPARE(p.progressAt(5000), 0.0);
        p.stopMs = 2000;
        QCOMPARE(p.progressAt(0), 0.0);
        QCOMPARE(p.progressAt(1500), 0.5);
        QCOMPARE(p.progressAt(9000), 1.0);

        const QDateTime morning(QDate(2026, 3, 4), QTime(7, 5));
        const qint64 ms = morning.toMSecsSinceEpoch();
        QCOMPARE(formatClock(ms), QString("07:05"));
        p.startMs = ms;
        p.stopMs = ms + 55 * 60 * 1000;
        QCOMPARE(formatClockRange(p), QString::fromUtf8("07:05 \u2013 08:00"));
    }

    void epochRoundsDown()
    {
        using namespace std::chrono;
        QCOMPARE(toEpochMs(system_clock::time_point(microseconds(-1))), -1);
        QCOMPARE(toEpochMs(system_clock::time_point(microseconds(1999))), 1);
    }
};

QTEST_GUILESS_MAIN(TestCatalogModels)
#include "tst_catalog_models.moc"
