/*
 * Checks the catalogue database's read queries against one shared temporary database that
 * initTestCase fills once, before every other test. Source "a" holds movies, series, 450 channels,
 * episodes and favourites, "u" holds Unicode-named titles, and later tests add guide data or
 * source "g" themselves. Each data-driven test pairs a _data method, which builds rows of inputs
 * and expected stream ids, with a method that runs the query per row. Query results arrive through
 * wait(), and ids are compared as ordered lists, so every expectation checks both membership and
 * order.
 */
#include "database_fixture.h"

using namespace orvane;
using namespace orvane::testing;

namespace {

// Keeps result order, so a QCOMPARE against a list also checks the sort the query applied.
QStringList idsOf(const QList<VodItem> &items)
{
    QStringList ids;
    for (const VodItem &v : items)
        ids << v.streamId;
    return ids;
}

QStringList idsOf(const QList<ChannelItem> &items)
{
    QStringList ids;
    for (const ChannelItem &c : items)
        ids << c.streamId;
    return ids;
}

} // namespace

class TestCatalogQueries : public QObject
{
    Q_OBJECT

    TempDatabase t;

  private slots:
    void initTestCase()
    {
        // Sources must be registered before replaceCatalogForSource or replaceEpg stores rows for
        // them; "b" and "other" exist only to prove rows of one source never show up in another's
        // results.
        addSources(*t.db, {"a", "b", "g", "other", "u"});
        ParsedCatalogBundle b;
        b.hasLive = b.hasMovies = b.hasSeries = true;
        b.categories = {{"a", "m2", CatalogKind::movie, "Zeta", 1},
                        {"a", "m1", CatalogKind::movie, "Alpha", 1},
                        {"a", "m3", CatalogKind::movie, "Adult", 0},
                        {"a", "l1", CatalogKind::live, "News", 0}};
        // The last number orders "newest": 500 (v3), 400 (v6), 300 (v1), 200 (v4), 100 (v2), 50
        // (v5). v7 belongs to source "b" and must never appear in source "a" queries.
        b.movies = {movie("a", "v1", "m1", "bravo", QString("7.5"), 300),
                    movie("a", "v2", "m1", "Alpha", QString("7.5"), 100),
                    movie("a", "v3", "m2", "charlie", std::nullopt, 500),
                    movie("a", "v4", "m2", "50% off_sale", QString("9.1"), 200),
                    movie("a", "v5", "m3", "O'Brien; DROP TABLE vod_items; --", QString("0.0"), 50),
                    movie("a", "v6", "m3", "Delta", QString("10.0"), 400),
                    movie("b", "v7", "m1", "Other source", QString("9.9"), 999)};
        b.series = {series("a", "s1", "x", "Show B", 2), series("a", "s2", "x", "show a", 1)};
        // Ids are zero-padded to c000..c449; odd i go to "l1" and even i to "l2", 225 each, and
        // number 450 - i makes c449 number 1 and c000 number 450.
        for (int i = 0; i < 450; ++i)
            b.channels << channel("a", QString("c%1").arg(i, 3, 10, QChar('0')), i % 2 ? "l1" : "l2",
                                  450 - i);
        // Episodes are listed out of order so the season query has to group them by season and
        // sort them by episode.
        b.episodes = {{"a", "s1", "e3", 2, 1, "S2E1", "u", {}},
                      {"a", "s1", "e2", 1, 2, "S1E2", "u", {}},
                      {"a", "s1", "e1", 1, 1, "S1E1", "u", QString("http://t")},
                      {"a", "s2", "e9", 1, 1, "Other", "u", {}}};
        wait(t->replaceCatalogForSource("a", b));
        // v3 is favourited at 10 ms and v5 at 20 ms; the favourites rows rely on v5 being the
        // later one.
        for (const char *id : {"v3", "v5"})
            wait(t->toggleFavorite(
                {"a", CatalogKind::movie, id, "t", "u", fromEpochMs(id[1] == '3' ? 10 : 20), {}}));
        // A live favourite reuses the movie id "v5" with no such channel, so livePagesAndCounts
        // can show favourites are matched per kind.
        wait(t->toggleFavorite({"a", CatalogKind::live, "v5", "t", "u", fromEpochMs(30), {}}));

        ParsedCatalogBundle u = ParsedCatalogBundle::emptyAll();
        const QStringList names = {
            "Zorro",      "Émile et les autres", "emile b", "İstanbul Hatırası",        "ıssız adam",
            "Die Straße", "PEÑA DURA",           "Östlich", "E\u0301mile (decomposed)", "Οδυσσέας"};
        // Movie ids follow list position, u0 for "Zorro" through u9 for the Greek title.
        for (int i = 0; i < names.size(); ++i)
            u.movies << movie("u", QStringLiteral("u%1").arg(i), "m", names[i], std::nullopt, i);
        u.series << series("u", "s1", "x", "ÉCOLE") << series("u", "s2", "x", "dune");
        wait(t->replaceCatalogForSource("u", u));
    }

    // Search and A-Z fold with Unicode rules: case of every script, Latin accents, ß, the Turkish i.
    void unicodeSearchAndOrder_data()
    {
        QTest::addColumn<OptText>("search");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("expected");
        const OptText none;
        // Search folds accents: the unaccented "emile b" (u2) matches too. Folded A-Z order is
        // "emile (decomposed)", "emile b", "emile et", because '(' sorts before 'b' and 'b' before
        // 'e'.
        QTest::newRow("é finds É and the decomposed form")
            << OptText("émile") << "az" << QStringList{"u8", "u2", "u1"};
        QTest::newRow("capitals find accented small letters")
            << OptText("EMILE ET") << "az" << QStringList{"u1"};
        QTest::newRow("Turkish dotted capital İ") << OptText("istanbul") << "az" << QStringList{"u3"};
        QTest::newRow("Turkish dotless ı") << OptText("ISSIZ") << "az" << QStringList{"u4"};
        QTest::newRow("ß as ss") << OptText("STRASSE") << "az" << QStringList{"u5"};
        QTest::newRow("ẞ capital sharp s") << OptText("STRAẞE") << "az" << QStringList{"u5"};
        QTest::newRow("ñ") << OptText("peña") << "az" << QStringList{"u6"};
        QTest::newRow("Greek capitals and final sigma") << OptText("ΟΔΥΣΣΕΑΣ") << "az" << QStringList{"u9"};
        // The folded order runs "die strasse", "emile...", "issiz" before "istanbul", then
        // "ostlich", "pena", "zorro", with Greek after all Latin titles.
        QTest::newRow("A-Z keeps accented names among their letters")
            << none << "az" << QStringList{"u5", "u8", "u2", "u1", "u4", "u3", "u7", "u6", "u0", "u9"};
    }
    void unicodeSearchAndOrder()
    {
        QFETCH(OptText, search);
        QFETCH(QString, sort);
        QFETCH(QStringList, expected);
        QCOMPARE(idsOf(wait(t->getVodItems("u", std::nullopt, {}, false, 0, search, sort))), expected);
        // Runs once per data row; the accented lowercase search must reach the uppercase "ÉCOLE"
        // (s1) and skip "dune".
        const QList<SeriesItem> shows =
            wait(t->getSeriesItems("u", std::nullopt, {}, false, 0, OptText("école")));
        QCOMPARE(shows.size(), 1);
        QCOMPARE(shows.first().seriesId, QStringLiteral("s1"));
    }

    void vodPages_data()
    {
        QTest::addColumn<OptText>("category");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<bool>("favorites");
        QTest::addColumn<OptText>("search");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("expected");
        const OptText none;
        QTest::newRow("newest") << none << QStringList{} << false << none << "newest"
                                << QStringList{"v3", "v6", "v1", "v4", "v2", "v5"};
        // An unrecognised sort name falls back to the same order as "newest".
        QTest::newRow("unknown sort is newest") << none << QStringList{} << false << none << "popular"
                                                << QStringList{"v3", "v6", "v1", "v4", "v2", "v5"};
        // 10.0 ranks above 9.1, so ratings compare as numbers, not text; the 7.5 tie puts "Alpha"
        // (v2) before "bravo" (v1), the 0.0 rating stays above the unrated v3.
        QTest::newRow("rating, ties by name, unrated last")
            << none << QStringList{} << false << none << "rating"
            << QStringList{"v6", "v4", "v2", "v1", "v5", "v3"};
        QTest::newRow("az ignores case") << none << QStringList{} << false << none << "az"
                                         << QStringList{"v4", "v2", "v1", "v3", "v6", "v5"};
        QTest::newRow("category") << OptText("m1") << QStringList{} << false << none << "newest"
                                  << QStringList{"v1", "v2"};
        // An empty category string means no category filter, while excluding m3 still drops v5 and
        // v6.
        QTest::newRow("empty category is all") << OptText("") << QStringList{"m3"} << false << none
                                               << "newest" << QStringList{"v3", "v1", "v4", "v2"};
        // With favourites on, the category m1 is ignored and the order is v5 then v3, matching
        // favourite times 20 and 10 rather than A-Z names.
        QTest::newRow("favourites ignore category, keep exclusions")
            << OptText("m1") << QStringList{} << true << none << "az" << QStringList{"v5", "v3"};
        QTest::newRow("favourites with exclusion")
            << OptText("m1") << QStringList{"m3"} << true << none << "newest" << QStringList{"v3"};
        QTest::newRow("blank search") << none << QStringList{} << false << OptText("  \t ") << "newest"
                                      << QStringList{"v3", "v6", "v1", "v4", "v2", "v5"};
        QTest::newRow("search trimmed, any case")
            << none << QStringList{} << false << OptText("  ALP ") << "newest" << QStringList{"v2"};
        // A search of "%" returns all six movies, not only v4 whose name holds a percent sign.
        QTest::newRow("percent is a wildcard") << none << QStringList{} << false << OptText("%") << "az"
                                               << QStringList{"v4", "v2", "v1", "v3", "v6", "v5"};
        QTest::newRow("underscore is a wildcard")
            << none << QStringList{} << false << OptText("off_s") << "az" << QStringList{"v4"};
        QTest::newRow("quote") << none << QStringList{} << false << OptText("O'Brien") << "az"
                               << QStringList{"v5"};
        // "O'Brien; DROP" holds no "'; " sequence, so nothing matches; the query still runs with
        // the quote as plain text.
        QTest::newRow("sql in search") << none << QStringList{} << false
                                       << OptText("'; DROP TABLE vod_items; --") << "newest" << QStringList{};
        QTest::newRow("sql in name matches as text")
            << none << QStringList{} << false << OptText("; DROP TABLE vod_items; --") << "newest"
            << QStringList{"v5"};
        // Quotes in the category and exclusion values are compared as literal ids, so nothing
        // matches.
        QTest::newRow("sql in category") << OptText("m1' OR '1'='1") << QStringList{"x') OR ('1'='1"} << false
                                         << none << "newest" << QStringList{};
    }
    void vodPages()
    {
        QFETCH(OptText, category);
        QFETCH(QStringList, excluded);
        QFETCH(bool, favorites);
        QFETCH(OptText, search);
        QFETCH(QString, sort);
        QFETCH(QStringList, expected);
        QCOMPARE(idsOf(wait(t->getVodItems("a", category, excluded, favorites, 0, search, sort))), expected);
        // Checked after every row: 450 channels, the 6 source-"a" movies and 2 series, showing the
        // search and category text above left the tables untouched.
        QCOMPARE(wait(t->getCatalogCounts("a")), (CatalogCounts{450, 6, 2}));
    }

    void seriesPages()
    {
        QList<SeriesItem> items =
            wait(t->getSeriesItems("a", std::nullopt, {}, false, 0, std::nullopt, "az"));
        // A-Z ignores case, so "show a" (s2) comes before "Show B".
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].seriesId, QString("s2"));
        // Without a sort argument s1 comes first, unlike A-Z.
        items = wait(t->getSeriesItems("a", std::nullopt, {}, false, 0));
        QCOMPARE(items[0].seriesId, QString("s1"));
    }

    void livePagesAndCounts()
    {
        // Offset 0 returns a page of 200 rows ordered by channel number.
        const QList<ChannelItem> first = wait(t->getLiveChannels("a", std::nullopt, {}, false, 0));
        QCOMPARE(first.size(), 200);
        QCOMPARE(first.first().streamId, QString("c449")); // channel number 1
        // Offset 400 holds the remaining 50 of 450, ending with c000, number 450.
        const QList<ChannelItem> last = wait(t->getLiveChannels("a", std::nullopt, {}, false, 400));
        QCOMPARE(last.size(), 50);
        QCOMPARE(last.last().streamId, QString("c000"));
        // A list coming back to a deep row reads every row up to it at once, in the same order.
        const QList<ChannelItem> upTo = wait(t->getLiveChannels("a", std::nullopt, {}, false, 0, 400));
        QCOMPARE(upTo.size(), 400);
        QCOMPARE(upTo.mid(0, 200), first);
        QCOMPARE(upTo.mid(200), wait(t->getLiveChannels("a", std::nullopt, {}, false, 200)));
        // The trailing 1 caps this movie query at a single row.
        QCOMPARE(wait(t->getVodItems("a", std::nullopt, {}, false, 0, std::nullopt, "az", 1)).size(), 1);
        // A category that is also excluded yields nothing: exclusion wins over selection.
        const QList<ChannelItem> cat = wait(t->getLiveChannels("a", QString("l1"), {"l1"}, false, 0));
        QVERIFY(cat.isEmpty());
        // A live favourite row whose id is a movie's id does not leak across kinds.
        QVERIFY(idsOf(wait(t->getLiveChannels("a", std::nullopt, {}, true, 0))).isEmpty());

        const QHash<QString, qint64> counts = wait(t->getCategoryItemCounts("a", CatalogKind::live));
        // "l2" has no category row in the bundle yet its 225 channels are still counted.
        QCOMPARE(counts, (QHash<QString, qint64>{{"l1", 225}, {"l2", 225}}));
        QCOMPARE(wait(t->getCategoryItemCounts("a", CatalogKind::movie)).value("m3"), 2);

        const QList<MediaCategory> categories = wait(t->getCategories("a", CatalogKind::movie));
        QStringList names;
        for (const MediaCategory &c : categories)
            names << c.name;
        // Names come back sorted, not in bundle order, where Zeta came first.
        QCOMPARE(names, (QStringList{"Adult", "Alpha", "Zeta"}));
    }

    void m3uEpisodesBySeason()
    {
        const QMap<qint64, QList<EpisodeItem>> seasons = wait(t->getM3uEpisodes("a", "s1"));
        // Map keys give seasons in ascending order even though season 2 was inserted first.
        QCOMPARE(seasons.keys(), (QList<qint64>{1, 2}));
        QCOMPARE(seasons[1].size(), 2);
        // e1 leads season 1 although it was inserted after e2, so episodes sort by episode number.
        QCOMPARE(seasons[1][0], (EpisodeItem{"e1", 1, 1, "S1E1", "u", QString("http://t"), std::nullopt}));
        QCOMPARE(seasons[2][0].id, QString("e3"));
    }

    void nowNext_data()
    {
        QTest::addColumn<QList<EpgProgram>>("programs");
        QTest::addColumn<OptText>("now");
        QTest::addColumn<OptText>("next");
        // Times are in milliseconds: h is one hour and n, 100 hours, is the "now" passed to
        // getNowNext.
        const qint64 h = 3'600'000;
        const qint64 n = 100 * h;
        QTest::newRow("only a later programme")
            << QList<EpgProgram>{program("a", "x", n + 2 * h, n + 3 * h, "Later")} << OptText()
            << OptText("Later");
        QTest::newRow("current and following")
            << QList<EpgProgram>{program("a", "x", n - h, n + h, "Now"),
                                 program("a", "x", n + h, n + 2 * h, "Next"),
                                 program("a", "x", n + 2 * h, n + 3 * h, "After")}
            << OptText("Now") << OptText("Next");
        QTest::newRow("next starts after a gap")
            << QList<EpgProgram>{program("a", "x", n - h, n + h, "Now"),
                                 program("a", "x", n + 5 * h, n + 6 * h, "Gap")}
            << OptText("Now") << OptText("Gap");
        // "Overlap" starts at n, before "Now" ends at n + h, so the next programme is the first
        // one starting at or after n + h.
        QTest::newRow("overlap starting before now ends is skipped")
            << QList<EpgProgram>{program("a", "x", n - h, n + h, "Now"),
                                 program("a", "x", n, n + 3 * h, "Overlap"),
                                 program("a", "x", n + h, n + 2 * h, "Next")}
            << OptText("Now") << OptText("Next");
        // A programme starting exactly at now counts as current, so the start bound is inclusive.
        QTest::newRow("starts exactly now")
            << QList<EpgProgram>{program("a", "x", n, n + h, "Now")} << OptText("Now") << OptText();
        // "Ended" finishes exactly at n and is not current; "Far" starts 12 hours out and is not
        // next, so neither bound admits them.
        QTest::newRow("ended and beyond 12 hours")
            << QList<EpgProgram>{program("a", "x", n - 2 * h, n, "Ended"),
                                 program("a", "x", n + 12 * h, n + 13 * h, "Far")}
            << OptText() << OptText();
    }
    void nowNext()
    {
        QFETCH(QList<EpgProgram>, programs);
        QFETCH(OptText, now);
        QFETCH(OptText, next);
        // Each row replaces source "a"'s whole guide, so rows don't see one another's programmes.
        wait(t->replaceEpg("a", programs));
        const QHash<QString, NowNext> result = wait(t->getNowNext("a", {"x", "absent"}, 100 * 3'600'000));
        // Ids with no programme are left out of the hash rather than mapped to an empty NowNext.
        QVERIFY(!result.contains("absent"));
        if (!now && !next) {
            QVERIFY(result.isEmpty());
            return;
        }
        const NowNext nn = result.value("x");
        QCOMPARE(nn.now ? OptText(nn.now->title) : OptText(), now);
        QCOMPARE(nn.next ? OptText(nn.next->title) : OptText(), next);
    }

    void guideWindowInChunks()
    {
        QList<EpgProgram> programs;
        QStringList ids;
        // 401 channels with two programmes each, 1000-2000 and 2000-3000.
        for (int i = 0; i < 401; ++i) {
            const QString id = QString("ch%1").arg(i);
            ids << id;
            programs << program("a", id, 1000, 2000, "A" + id) << program("a", id, 2000, 3000, "B" + id);
        }
        // The second ch0 programme starting at 1000 is dropped when stored, and the source "b" row
        // is kept apart from source "a".
        programs << program("a", "ch0", 1000, 9999, "duplicate start, dropped")
                 << program("b", "ch0", 0, 5000, "B");
        wait(t->replaceEpg("a", programs));

        const quint64 before = t->_guideQueryCount();
        const QHash<QString, QList<EpgProgram>> window = wait(t->getPrograms("a", ids, 1500, 2500));
        // 401 ids are answered with two guide queries, so the id list is split across queries.
        QCOMPARE(t->_guideQueryCount() - before, 2u);
        QCOMPARE(window.size(), 401);
        // The window 1500-2500 overlaps both programmes, and ch0 returns exactly the first two,
        // not the dropped duplicate.
        QCOMPARE(window.value("ch0"), (QList<EpgProgram>{programs[0], programs[1]}));
        QCOMPARE(window.value("ch400").size(), 2);

        // An empty id list returns empty without issuing a query; the counter stays at 2.
        QVERIFY(wait(t->getPrograms("a", {}, 0, 1)).isEmpty());
        QCOMPARE(t->_guideQueryCount() - before, 2u);
        // A programme ending at 3000 falls outside a window starting at 3000, and channels without
        // programmes are left out of the result.
        QCOMPARE(wait(t->getPrograms("a", {"ch0"}, 3000, 4000)).size(), 0);
    }

    void channelsWithGuide()
    {
        ParsedCatalogBundle b;
        b.hasLive = true;
        // Guide ids exercise matching: "  News.One " must match "news.one" after trimming and case
        // folding, "" must not match the blank-id programme, channel 4 has no guide id, and
        // "ended" stops at 400.
        b.channels = {channel("g", "1", "k1", 3, QString("  News.One ")),
                      channel("g", "2", "k2", 1, QString("sport")),
                      channel("g", "3", "k1", 2, QString("")),
                      channel("g", "4", "k1", 4),
                      channel("g", "5", "k1", 5, QString("ended")),
                      channel("g", "6", "k1", 3, QString("news.one"))};
        wait(t->replaceCatalogForSource("g", b));
        wait(t->replaceEpg("g", {program("g", "news.one", 0, 1000, "N"), program("g", "sport", 0, 1000, "S"),
                                 program("g", "ended", 0, 400, "E"), program("g", "", 0, 1000, "blank")}));
        // Source "other" has an "ended" programme still running at 500, which must not make
        // channel 5 count for source "g".
        wait(t->replaceEpg("other", {program("other", "ended", 0, 5000, "wrong source")}));

        // At time 500 only channels 2, 1 and 6 have a current programme, ordered by number 1, 3, 3
        // with 1 before 6 on the tie.
        QCOMPARE(idsOf(wait(t->getLiveChannelsWithEpg("g", std::nullopt, {}, 500))),
                 (QStringList{"2", "1", "6"}));
        QCOMPARE(idsOf(wait(t->getLiveChannelsWithEpg("g", QString("k1"), {}, 500))),
                 (QStringList{"1", "6"}));
        QCOMPARE(idsOf(wait(t->getLiveChannelsWithEpg("g", QString(""), {"k1"}, 500))), (QStringList{"2"}));
        // At 1000 every programme has ended, as end times are exclusive.
        QVERIFY(wait(t->getLiveChannelsWithEpg("g", std::nullopt, {}, 1000)).isEmpty());
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestCatalogQueries)
#include "tst_catalog_queries.moc"
