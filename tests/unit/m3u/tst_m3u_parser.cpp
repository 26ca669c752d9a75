/*
 * Unit tests for the M3U playlist parser. Each test builds playlist text or raw bytes, runs it
 * through M3uParserService's _parseM3uContent or _parseM3uBytes, and checks the resulting
 * ParsedCatalogBundle: its channels, movies, series, episodes and per-kind categories. The helpers
 * in the anonymous namespace resolve category ids to names and flatten a bundle back into playlist
 * order, using the sequence number that every entry carries whatever its kind. Data-driven slots
 * pair an X_data table with an X body that fetches one row at a time. Further tests cover
 * rewriting a playlist URL to m3u_plus, agreement between the bytes and text entry points, UTF-8
 * decoding, independence of copied strings, and very large or malformed inputs.
 */
#include "m3u_parser_service.h"

#include <QTest>

using namespace orvane;

namespace {

// Source id passed to every parse; numberingIsSharedByKinds checks that each channel reports it
// back as sourceId.
const QString kSource = QStringLiteral("src-1");

// Runs the text entry point with kSource so a test only needs to supply the playlist body.
ParsedCatalogBundle parse(const QString &text)
{
    return M3uParserService::_parseM3uContent(kSource, text);
}

// Linear scan over the bundle's categories; on an unknown or empty id it returns a null QString,
// which compares equal to "" in the expectations.
QString categoryName(const ParsedCatalogBundle &b, const QString &id)
{
    for (const MediaCategory &c : b.categories) {
        if (c.categoryId == id)
            return c.name;
    }
    return {};
}

// One line per entry in playlist order: "<kind>|<name>|<category name>".
QStringList describe(const ParsedCatalogBundle &b)
{
    // Keyed by each entry's position in the playlist. Channels expose it as channelNumber, movies
    // as addedAt, and episodes only inside their id, so the QMap's ascending key order restores
    // playlist order. If two entries shared a number, the later write would replace the earlier
    // one.
    QMap<qint64, QString> byNumber;
    for (const ChannelItem &c : b.channels)
        byNumber[c.channelNumber] = QStringLiteral("live|") + c.name + u'|' + categoryName(b, c.categoryId);
    for (const VodItem &m : b.movies)
        byNumber[m.addedAt] = QStringLiteral("movie|") + m.name + u'|' + categoryName(b, m.categoryId);
    for (const M3uEpisodeRecord &e : b.episodes) {
        // Skips the 7-character "m3u_ep_" prefix, e.g. "m3u_ep_4" gives "4" and then 4; any other
        // prefix would yield a wrong key.
        const qint64 n = e.episodeId.mid(7).toLongLong();
        QString group;
        // An episode has no category of its own, so its group is taken from its series; when no
        // series id matches, the group stays empty.
        for (const SeriesItem &s : b.series) {
            if (s.seriesId == e.seriesId)
                group = categoryName(b, s.categoryId);
        }
        byNumber[n] = QStringLiteral("series|") + e.title + u'|' + group;
    }
    // values() follows ascending key order, so the list comes out in playlist order.
    return byNumber.values();
}

} // namespace

// QTest fixture: each private slot runs as one test, and a slot named X_data supplies the rows
// that slot X fetches.
class TestM3uParser : public QObject
{
    Q_OBJECT
  private slots:
    // Expected classification per single entry. season and episode are 0 and seriesName is empty
    // for non-series rows. The rows pin down precedence: a video extension ending the URL path
    // counts even before a query ("a.MKV?x=1" under group Live is a movie), but not when more path
    // follows ("a.mp4/index.m3u8" stays live). A /live/ path beats a movie group word. A series
    // group alone, without a video URL, stays live.
    void classification_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("seriesName");
        QTest::addColumn<int>("season");
        QTest::addColumn<int>("episode");

        // A /live/ URL with no video extension, so in the marker rows only the name can make the
        // entry a series.
        const QString live = "http://h/live/1.ts";
        QTest::newRow("plain live") << "News"
                                    << "News"
                                    << "http://h/1.ts"
                                    << "live"
                                    << "" << 0 << 0;
        QTest::newRow("mkv with query in Live") << "Film"
                                                << "Live"
                                                << "http://h/a.MKV?x=1"
                                                << "movie"
                                                << "" << 0 << 0;
        QTest::newRow("mkv in Series group") << "Pilot"
                                             << "Series"
                                             << "http://h/a.mkv?x=1"
                                             << "series"
                                             << "Pilot" << 1 << 1;
        QTest::newRow("mp4 followed by path") << "X"
                                              << ""
                                              << "http://h/a.mp4/index.m3u8"
                                              << "live"
                                              << "" << 0 << 0;
        QTest::newRow("movie path") << "X"
                                    << ""
                                    << "http://h/movie/u/p/1.ts"
                                    << "movie"
                                    << "" << 0 << 0;
        QTest::newRow("vod path") << "X"
                                  << ""
                                  << "http://h/VOD/1"
                                  << "movie"
                                  << "" << 0 << 0;
        QTest::newRow("series path") << "X"
                                     << ""
                                     << "http://h/series/1.ts"
                                     << "series"
                                     << "X" << 1 << 1;
        QTest::newRow("movie group word") << "X"
                                          << "Top Movies"
                                          << "http://h/1.ts"
                                          << "movie"
                                          << "" << 0 << 0;
        QTest::newRow("movie group, live path") << "X"
                                                << "Movies" << live << "live"
                                                << "" << 0 << 0;
        // The movie word must stand on its own: "Moviestar" does not count as a movie group.
        QTest::newRow("movie word inside a word") << "X"
                                                  << "Moviestar"
                                                  << "http://h/1.ts"
                                                  << "live"
                                                  << "" << 0 << 0;
        QTest::newRow("Turkish movie group") << "X"
                                             << "FILMLER"
                                             << "http://h/1.ts"
                                             << "movie"
                                             << "" << 0 << 0;
        QTest::newRow("series group without video") << "X"
                                                    << "Series"
                                                    << "http://h/1.ts"
                                                    << "live"
                                                    << "" << 0 << 0;
        QTest::newRow("tv shows group") << "X"
                                        << "TV  Shows"
                                        << "http://h/a.mp4"
                                        << "series"
                                        << "X" << 1 << 1;
        QTest::newRow("tvshow group") << "X"
                                      << "tvshow"
                                      << "http://h/a.avi"
                                      << "series"
                                      << "X" << 1 << 1;
        // Marker rows: the series name is the text before the marker, with trailing separators
        // trimmed, and season and episode are parsed from the marker digits.
        QTest::newRow("S01E02") << "Harbor S01E02"
                                << "" << live << "series"
                                << "Harbor" << 1 << 2;
        QTest::newRow("s1 e5") << "Harbor s1 e5"
                               << "" << live << "series"
                               << "Harbor" << 1 << 5;
        QTest::newRow("S02.E10") << "Harbor - S02.E10 - Title"
                                 << "" << live << "series"
                                 << "Harbor" << 2 << 10;
        QTest::newRow("1x05") << "Harbor 1x05"
                              << "" << live << "series"
                              << "Harbor" << 1 << 5;
        QTest::newRow("bracketed") << "Harbor [S03E04]"
                                   << "" << live << "series"
                                   << "Harbor" << 3 << 4;
        // With nothing before the marker, the whole title is expected as the series name.
        QTest::newRow("marker at start") << "S01E01 Intro"
                                         << "" << live << "series"
                                         << "S01E01 Intro" << 1 << 1;
        QTest::newRow("marker with colon") << "Harbor_S01E02: Title"
                                           << "" << live << "series"
                                           << "Harbor" << 1 << 2;
        // Rejected markers: no separator before it, more than two season digits, more than three
        // episode digits, or a letter right after it. Each of these leaves the entry live.
        QTest::newRow("no separator before") << "HarborS01E02"
                                             << "" << live << "live"
                                             << "" << 0 << 0;
        QTest::newRow("three season digits") << "Harbor S123E02"
                                             << "" << live << "live"
                                             << "" << 0 << 0;
        QTest::newRow("four episode digits") << "Harbor S01E1234"
                                             << "" << live << "live"
                                             << "" << 0 << 0;
        QTest::newRow("word after marker") << "Harbor S01E02x"
                                           << "" << live << "live"
                                           << "" << 0 << 0;
        // An episode number of 0 is not kept: for a lone entry 1 is expected.
        // seriesGroupingAndNumbering shows the same rule with a later position in the series.
        QTest::newRow("episode zero counts") << "Harbor S02E00"
                                             << "" << live << "series"
                                             << "Harbor" << 2 << 1;
        QTest::newRow("Turkish form") << QString::fromUtf8("Kıyı 2. Sezon 7. Bölüm") << "" << live << "series"
                                      << QString::fromUtf8("Kıyı") << 2 << 7;
        QTest::newRow("Turkish without umlauts") << "Kiyi 1 sezon 3 bolum"
                                                 << "" << live << "series"
                                                 << "Kiyi" << 1 << 3;
        QTest::newRow("trailing separators removed") << "Harbor | - S01E02"
                                                     << "" << live << "series"
                                                     << "Harbor" << 1 << 2;
        // A non-breaking space must count as a separator before the marker, just like a normal
        // space.
        QTest::newRow("non-breaking space separator")
            << QString::fromUtf8("Harbor\u00a0S01E02") << "" << live << "series"
            << "Harbor" << 1 << 2;
    }

    void classification()
    {
        QFETCH(QString, name);
        QFETCH(QString, group);
        QFETCH(QString, url);
        QFETCH(QString, kind);
        QFETCH(QString, seriesName);
        QFETCH(int, season);
        QFETCH(int, episode);
        const QString attr = group.isEmpty() ? QString() : QStringLiteral(" group-title=\"%1\"").arg(group);
        const auto b = parse(QStringLiteral("#EXTM3U\n#EXTINF:-1%1,%2\n%3\n").arg(attr, name, url));
        // Exactly one entry must come out across all three lists, so the kind can be read from
        // whichever list is non-empty.
        QCOMPARE(b.channels.size() + b.movies.size() + b.episodes.size(), 1);
        const QString got = b.channels.size() ? "live" : b.movies.size() ? "movie" : "series";
        QCOMPARE(got, kind);
        if (kind == "series") {
            QCOMPARE(b.series.size(), 1);
            QCOMPARE(b.series[0].name, seriesName);
            QCOMPARE(b.episodes[0].seasonNumber, season);
            QCOMPARE(b.episodes[0].episodeNumber, episode);
            // The episode title keeps the full original name, marker included, while the series
            // name is the trimmed prefix.
            QCOMPARE(b.episodes[0].title, name);
        }
    }

    void attributes_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("logo");
        QTest::addColumn<QString>("guideId");

        QTest::newRow("typical")
            << "#EXTINF:-1 tvg-id=\"id-a\" tvg-logo=\"logo.png\" group-title=\"News\",News One HD"
            << "News One HD"
            << "News"
            << ""
            << "id-a";
        QTest::newRow("quoted comma")
            << "#EXTINF:-1 group-title=\"A, B\" tvg-logo=\"http://l/x.png\",Show, Part 1"
            << "Part 1"
            << "A, B"
            << "http://l/x.png"
            << "";
        QTest::newRow("single quotes and spaces")
            << "#EXTINF:-1 tvg-id = 'x y' GROUP-TITLE='Kids, Fun',Cartoon"
            << "Cartoon"
            << "Kids, Fun"
            << ""
            << "x y";
        QTest::newRow("unquoted") << "#EXTINF:-1 tvg-id=abc group=Sport,Match"
                                  << "Match"
                                  << "Sport"
                                  << ""
                                  << "abc";
        // Attributes are also found after the comma, while the title keeps that text unchanged.
        QTest::newRow("attribute in title") << "#EXTINF:-1,Cartoons group=Kids"
                                            << "Cartoons group=Kids"
                                            << "Kids"
                                            << ""
                                            << "";
        QTest::newRow("last non-empty wins across keys")
            << "#EXTINF:-1 group-title=\"A\" category=\"B\" tvg-group=\"\",T"
            << "T"
            << "B"
            << ""
            << "";
        QTest::newRow("empty value skipped") << "#EXTINF:-1 tvg-logo=\"https://l/a.png\" logo=\" \",T"
                                             << "T"
                                             << "General"
                                             << "https://l/a.png"
                                             << "";
        QTest::newRow("no comma") << "#EXTINF:-1 tvg-id=\"a\""
                                  << "Channel 1"
                                  << "General"
                                  << ""
                                  << "a";
        QTest::newRow("comma last") << "#EXTINF:-1,"
                                    << "Channel 1"
                                    << "General"
                                    << ""
                                    << "";
        QTest::newRow("comma only inside quotes") << "#EXTINF:-1 group-title=\"a,b\""
                                                  << "Channel 1"
                                                  << "a,b"
                                                  << ""
                                                  << "";
        // The open quote hides the comma, so no title is found; the group value is expected to
        // keep the quote and end at the comma.
        QTest::newRow("unterminated quote") << "#EXTINF:-1 group-title=\"News,Title"
                                            << "Channel 1"
                                            << "\"News"
                                            << ""
                                            << "";
        // Single quotes only delimit attribute values, so the apostrophes in the title do not
        // protect its comma and "Live" is taken as the name.
        QTest::newRow("apostrophe in title") << "#EXTINF:-1,Rock 'n' Roll, Live"
                                             << "Live"
                                             << "General"
                                             << ""
                                             << "";
        QTest::newRow("logo scheme is case-sensitive") << "#EXTINF:-1 tvg-logo=\"HTTP://l/a.png\",T"
                                                       << "T"
                                                       << "General"
                                                       << ""
                                                       << "";
    }

    void attributes()
    {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(QString, group);
        QFETCH(QString, logo);
        QFETCH(QString, guideId);
        // Appends a /live/ URL so the entry is always a channel, and classification cannot move it
        // to movies or series.
        const auto b = parse(line + QStringLiteral("\nhttp://h/live/1.ts\n"));
        QCOMPARE(b.channels.size(), 1);
        const ChannelItem &c = b.channels[0];
        QCOMPARE(c.name, name);
        QCOMPARE(categoryName(b, c.categoryId), group);
        // Absent optionals are compared as "", matching the empty expectations in the table.
        QCOMPARE(c.logoUrl.value_or(QString()), logo);
        QCOMPARE(c.epgChannelId.value_or(QString()), guideId);
    }

    // Walks one playlist through the state kept between an #EXTINF line and its stream line. A
    // non-URL line drops the pending title but keeps the pending group. #EXTGRP sets a group that
    // the next #EXTINF resets. Tags are case-insensitive for #EXTGRP but not for #EXTINF. Unknown
    // # lines leave the pending entry alone. Only some URL schemes count as stream lines.
    void pendingEntryRules()
    {
        const auto b = parse(QStringLiteral("#EXTM3U\n"
                                            "#EXTINF:-1 group-title=\"Kids\",Named\n"
                                            "relative/path.ts\n" // clears the name, keeps the group
                                            "http://h/1.ts\n"    // Stream 1 in Kids
                                            "#EXTGRP:Lost\n"     // cleared by the next #EXTINF
                                            "#EXTINF:-1,Second\n"
                                            "#extgrp:  Docs  \n"             // any case, trimmed
                                            "#EXTVLCOPT:http-user-agent=x\n" // ignored, entry kept
                                            "#extinf:-1,lower case is a comment\n"
                                            "rtmp://h/live\n" // Second in Docs
                                            "udp://h:1234\n"  // not a stream line
                                            "rtsp://h/cam\n"  // Stream 3 in General
                                            "http://h/4.ts\n"));
        // Fallback names carry the entry's sequence number: the relative path and the udp line use
        // none, so the four streams are numbered 1 to 4 and "Second" holds number 2.
        QCOMPARE(describe(b), (QStringList{"live|Stream 1|Kids", "live|Second|Docs", "live|Stream 3|General",
                                           "live|Stream 4|General"}));
    }

    void numberingIsSharedByKinds()
    {
        // Four entries, one per line pair: A live, M movie, B live, and "Show S01E01" an episode.
        // They take numbers 1 to 4 in that order.
        const auto b =
            parse(QStringLiteral("#EXTINF:-1,A\nhttp://h/a.ts\n#EXTINF:-1,M\nhttp://h/m.mp4\n"
                                 "#EXTINF:-1,B\nhttp://h/b.ts\n#EXTINF:-1,Show S01E01\nhttp://h/s.ts\n"));
        QCOMPARE(b.channels.size(), 2);
        // B is the second channel but the third entry, so both its id suffix and its channelNumber
        // are 3; the movie's addedAt and the episode id carry 2 and 4 the same way.
        QCOMPARE(b.channels[1].streamId, QString("m3u_live_3"));
        QCOMPARE(b.channels[1].channelNumber, 3);
        QCOMPARE(b.movies[0].streamId, QString("m3u_vod_2"));
        QCOMPARE(b.movies[0].addedAt, 2);
        // The movie entry has no tvg-logo, so no poster is set.
        QCOMPARE(b.movies[0].posterUrl, std::nullopt);
        QCOMPARE(b.episodes[0].episodeId, QString("m3u_ep_4"));
        // A series records the number of the entry that created it; seriesGroupingAndNumbering
        // shows that later episodes leave it unchanged.
        QCOMPARE(b.series[0].lastModified, 4);
        QVERIFY(b.hasLive && b.hasMovies && b.hasSeries);
        for (const auto &c : b.channels)
            QCOMPARE(c.sourceId, kSource);
    }

    // Categories are kept per kind, with ids "<kind>_<n>" counted from 1 and sortOrder from 0 in
    // first-seen order within that kind. Names merge case-insensitively, keeping the first
    // spelling ("MOVIES" joins movie_1 "Movies", "news" joins live_1). The same group text used by
    // an episode gets its own series_1. The list is grouped live, then movie, then series, even
    // though a movie group appeared first.
    void categoriesPerKindInFirstSeenOrder()
    {
        const auto b = parse(QStringLiteral("#EXTINF:-1 group-title=\"Movies\",M1\nhttp://h/1.mp4\n"
                                            "#EXTINF:-1 group-title=\"News\",N1\nhttp://h/n1.ts\n"
                                            "#EXTINF:-1 group-title=\"MOVIES\",M2\nhttp://h/2.mp4\n"
                                            "#EXTINF:-1 group-title=\"Drama\",M3\nhttp://h/3.mkv\n"
                                            "#EXTINF:-1 group-title=\"Movies\",S S01E01\nhttp://h/s.ts\n"
                                            "#EXTINF:-1 group-title=\"news\",N2\nhttp://h/n2.ts\n"));
        QStringList got;
        for (const MediaCategory &c : b.categories)
            got << QStringLiteral("%1=%2@%3").arg(c.categoryId, c.name).arg(c.sortOrder);
        QCOMPARE(got,
                 (QStringList{"live_1=News@0", "movie_1=Movies@0", "movie_2=Drama@1", "series_1=Movies@0"}));
        QCOMPARE(b.movies[1].categoryId, QString("movie_1"));
        QCOMPARE(b.channels[1].categoryId, QString("live_1"));
    }

    // Series are keyed by name, compared case-insensitively, together with category. The poster
    // comes from the first entry's logo. Titles without a marker in a series group become one
    // series named after the whole title, with episodes numbered by their order: "Harbor Pilot"
    // gives E1 then E2.
    void seriesGroupingAndNumbering()
    {
        const auto b = parse(QStringLiteral(
            "#EXTINF:-1 tvg-logo=\"http://l/h.png\" group-title=\"Shows\",Harbor S01E02\nhttp://h/1.ts\n"
            "#EXTINF:-1 group-title=\"Shows\",harbor s01e03\nhttp://h/2.ts\n"
            "#EXTINF:-1 group-title=\"Shows\",Harbor 1x04\nhttp://h/3.ts\n"
            "#EXTINF:-1 group-title=\"Other\",Harbor S01E05\nhttp://h/4.ts\n"
            "#EXTINF:-1 group-title=\"Series\",Harbor Pilot\nhttp://h/5.mp4\n"
            "#EXTINF:-1 group-title=\"Series\",Harbor Pilot\nhttp://h/6.mp4\n"
            "#EXTINF:-1 group-title=\"Shows\",Harbor S02E00\nhttp://h/7.ts\n"));
        QCOMPARE(b.series.size(), 3);
        QCOMPARE(b.series[0].seriesId, QString("m3u_ser_1"));
        QCOMPARE(b.series[0].name, QString("Harbor"));
        QCOMPARE(b.series[0].posterUrl, QString("http://l/h.png"));
        QCOMPARE(b.series[0].lastModified, 1);
        QCOMPARE(b.series[1].categoryId, QString("series_2")); // same name, other category: another series
        QCOMPARE(b.series[2].name, QString("Harbor Pilot"));
        QStringList eps;
        for (const M3uEpisodeRecord &e : b.episodes)
            eps << QStringLiteral("%1:S%2E%3").arg(e.seriesId).arg(e.seasonNumber).arg(e.episodeNumber);
        // "Harbor S02E00" is expected as E4, because it is the fourth episode grouped into
        // m3u_ser_1, not its episode within season 2.
        QCOMPARE(eps, (QStringList{"m3u_ser_1:S1E2", "m3u_ser_1:S1E3", "m3u_ser_1:S1E4", "m3u_ser_2:S1E5",
                                   "m3u_ser_3:S1E1", "m3u_ser_3:S1E2", "m3u_ser_1:S2E4"}));
    }

    void lineEndingsAndTrimming()
    {
        // Mixes a leading BOM, CRLF, a lone CR, CR CR LF, tabs, a non-breaking space and a leading
        // Unicode space. All of these must be trimmed or treated as line breaks without producing
        // extra entries or blank names.
        const QString crlf = QString::fromUtf8("\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1 group-title=\"G\",  A  \r\n"
                                               "\t http://h/a.ts \u00a0\r\n#EXTINF:-1,B\rhttp://h/b.ts\r\r\n"
                                               "\u3000#EXTINF:-1,C\nhttp://h/c.ts");
        const auto b = parse(crlf);
        QCOMPARE(describe(b), (QStringList{"live|A|G", "live|B|General", "live|C|General"}));
        // The URL is trimmed of the leading tab and space and of the trailing non-breaking space.
        QCOMPARE(b.channels[0].streamUrl, QString("http://h/a.ts"));
        // A BOM before a stream line is trimmed too.
        QCOMPARE(parse(QString::fromUtf8("\xEF\xBB\xBFhttp://h/x.ts")).channels.size(), 1);
    }

    void emptyAndCommentOnlyPlaylists()
    {
        // A null string, a header-only playlist and an HTML page must all yield no categories and
        // no items.
        for (const QString &text :
             {QString(), QStringLiteral("#EXTM3U\n"), QStringLiteral("<html><body>login</body></html>")}) {
            const auto b = parse(text);
            QVERIFY(b.categories.isEmpty() && b.channels.isEmpty() && b.movies.isEmpty() &&
                    b.series.isEmpty());
            // Even with nothing parsed, all three kind flags are expected to stay true.
            QVERIFY(b.hasLive && b.hasMovies && b.hasSeries);
        }
    }

    // Rewrites a query item named type, matched in any case, whose decoded and trimmed value is
    // m3u, to type=m3u_plus. The item name keeps its spelling and other items keep their encoding
    // ("a=%26b" stays as is). Every matching item is rewritten, and other values or URLs without a
    // query pass through unchanged.
    void upgradeM3uPlus_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("rewritten") << "http://h/get.php?username=u&password=p&type=m3u&output=ts"
                                   << "http://h/get.php?username=u&password=p&type=m3u_plus&output=ts";
        QTest::newRow("name spelling kept, value trimmed") << "http://h/get.php?TYPE=+M3U%20&a=%26b"
                                                           << "http://h/get.php?TYPE=m3u_plus&a=%26b";
        QTest::newRow("every match") << "http://h/g?type=m3u&type=m3u"
                                     << "http://h/g?type=m3u_plus&type=m3u_plus";
        QTest::newRow("already plus") << "http://h/g?type=m3u_plus"
                                      << "http://h/g?type=m3u_plus";
        QTest::newRow("other value") << "http://h/g?type=m3u8"
                                     << "http://h/g?type=m3u8";
        QTest::newRow("no query") << "http://h/list.m3u"
                                  << "http://h/list.m3u";
    }

    void upgradeM3uPlus()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        // Comparing the fully encoded form checks the percent-escapes in untouched items exactly,
        // not their decoded text.
        QCOMPARE(M3uParserService::_upgradeM3uPlusIfNeeded(QUrl(in)).toString(QUrl::FullyEncoded), out);
    }

    void bytesAndTextParsesAgree()
    {
        // One episode with non-ASCII group, logo and title, then a non-ASCII live channel, so both
        // entry points are compared on multibyte input of every kind of field.
        const QByteArray text =
            "#EXTINF:-1 tvg-logo=\"http://l/\xC3\xA9.png\" group-title=\"D\xC3\xBC\",\xC3\x9C S01E01\n"
            "http://h/s.ts\n#EXTINF:-1,Caf\xC3\xA9\nhttp://h/c.ts\n";
        const auto a = M3uParserService::_parseM3uBytes(kSource, text);
        const auto b = parse(QString::fromUtf8(text));
        // The bytes and text paths must build equal records, not just equal counts.
        QCOMPARE(a.channels, b.channels);
        QCOMPARE(a.episodes, b.episodes);
        QCOMPARE(a.series, b.series);
        QCOMPARE(a.categories, b.categories);
        QCOMPARE(a.episodes[0].title, QString::fromUtf8("\xC3\x9C S01E01"));
    }

    // Every field decodes as QString::fromUtf8 would, also next to ASCII runs and malformed sequences.
    void fieldsDecodeLikeQt_data()
    {
        // The same bytes serve as title, tvg-id and part of the URL; the logo is a separate column
        // so logo decoding is checked on its own byte patterns.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("logo");
        QTest::newRow("ascii") << QByteArray("Plain name") << QByteArray("http://l/a.png");
        QTest::newRow("long ascii then accent")
            << QByteArray("abcdefghijklmnopq\xC3\xA9") << QByteArray("http://l/\xC3\xA9");
        QTest::newRow("four-byte") << QByteArray("x \xF0\x9F\x93\xBA y")
                                   << QByteArray("http://l/\xF0\x9F\x93\xBA");
        QTest::newRow("truncated at end")
            << QByteArray("abcdefgh\xE2\x80") << QByteArray("http://l/\xF0\x9F");
        QTest::newRow("stray bytes") << QByteArray("\xFF"
                                                   "ab\xC0\xAF"
                                                   "cd\xED\xA0\x80")
                                     << QByteArray("http://l/\xC3");
        QTest::newRow("inner BOM") << QByteArray("a\xEF\xBB\xBF b")
                                   << QByteArray("http://l/\xEF\xBB\xBF"
                                                 "x");
    }

    void fieldsDecodeLikeQt()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, logo);
        // The URL holds the name twice, once percent-encoded and once raw, so both an ASCII-only
        // and a raw-byte URL path segment are decoded.
        const QByteArray url = "http://h/" + name.toPercentEncoding() + "/" + name + ".ts";
        const auto b =
            M3uParserService::_parseM3uBytes(kSource, "#EXTINF:-1 tvg-id=\"" + name + "\" tvg-logo=\"" +
                                                          logo + "\"," + name + "\n" + url + "\n");
        QCOMPARE(b.channels.size(), 1);
        const ChannelItem &c = b.channels[0];
        QCOMPARE(c.name, QString::fromUtf8(name));
        QCOMPARE(c.streamUrl, QString::fromUtf8(url));
        QCOMPARE(c.logoUrl, std::optional(QString::fromUtf8(logo)));
        QCOMPARE(c.epgChannelId, std::optional(QString::fromUtf8(name)));
        QCOMPARE(c.streamId, QStringLiteral("m3u_live_1"));
        // Reads one past the last character: the decoded string's buffer must still end with a NUL
        // as utf16() requires, even when the text is built inside the parser.
        QCOMPARE(c.name.utf16()[c.name.size()], u'\0');
    }

    // A record's texts share storage: changing one never shows in another, also once it is the last owner.
    void recordTextsAreIndependent()
    {
        auto b =
            M3uParserService::_parseM3uBytes(kSource, "#EXTINF:-1 tvg-logo=\"http://l/1.png\",Movie One\n"
                                                      "http://h/movie/1.mp4\n");
        QCOMPARE(b.movies.size(), 1);
        // The copy is edited in place twice, by append and by writing a character; the bundle's
        // own record must keep "Movie One".
        VodItem movie = b.movies[0];
        movie.name.append(u" (edited)");
        movie.name[0] = u'N';
        QCOMPARE(movie.name, QStringLiteral("Novie One (edited)"));
        QCOMPARE(b.movies[0].name, QStringLiteral("Movie One"));
        QCOMPARE(movie.streamUrl, QStringLiteral("http://h/movie/1.mp4"));
        QCOMPARE(movie.posterUrl, std::optional(QStringLiteral("http://l/1.png")));

        QString id = b.movies[0].streamId;
        // Dropping both the bundle and the copied movie leaves id as the only holder of its text,
        // so the following edits test the last-owner case.
        b = {};
        movie = {};
        id.append(QString(200, u'x'));
        id.replace(0, 3, QStringLiteral("M3U"));
        // "m3u_vod_1" with its first three characters replaced and 200 'x' appended; the replace
        // must not show any text from released records.
        QCOMPARE(id, QStringLiteral("M3U_vod_1") + QString(200, u'x'));
    }

    void hostileInputs_data()
    {
        // Each row pairs raw playlist bytes with the entry count expected across channels, movies
        // and episodes.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("entries");
        const QByteArray nul("#EXTINF:-1 group-title=\"a\0b\",N\0ame\nhttp://h/\0.ts\n", 44);
        QTest::newRow("NUL bytes") << nul << 1;
        QTest::newRow("invalid UTF-8")
            << QByteArray("#EXTINF:-1 group-title=\"\xFF\xC3\",\xE2\x80 S01E02\xF0\nhttp://h/\xC0.ts\n") << 1;
        QTest::newRow("megabyte line")
            << (QByteArray("#EXTINF:-1,") + QByteArray(1 << 20, 'x') + "\nhttp://h/1.ts\n") << 1;
        QByteArray many = "#EXTINF:-1";
        for (int i = 0; i < 100000; ++i)
            many += " tvg-id=\"v" + QByteArray::number(i) + '"';
        // One EXTINF with 100000 tvg-id attributes, so attribute parsing must stay proportionate
        // on very long lines.
        QTest::newRow("100k attributes") << (many + ",T\nhttp://h/1.ts\n") << 1;
        QTest::newRow("unterminated quotes")
            << (QByteArray("#EXTINF:-1 ") + QByteArray("a=\"b='c ").repeated(50000) + "\nhttp://h/1.ts\n")
            << 1;
        // 200000 keys with no '=' after them.
        QTest::newRow("spaces before '='")
            << (QByteArray("#EXTINF:-1 ") + QByteArray("k ").repeated(200000) + "\nhttp://h/1.ts\n") << 1;
        // 100000 "S1 " followed by 100000 "1 " form a title that repeatedly resembles an episode
        // marker without completing one.
        QTest::newRow("long marker-like name")
            << (QByteArray("#EXTINF:-1,") + QByteArray("S1 ").repeated(100000) +
                QByteArray("1 ").repeated(100000) + "\nhttp://h/1.ts\n")
            << 1;
        // 50000 entry pairs separated only by lone CRs; each must be split and counted, giving
        // 50000 channels.
        QTest::newRow("CR only, many lines")
            << QByteArray("#EXTINF:-1,A\rhttp://h/1.ts\r").repeated(50000) << 50000;
        QTest::newRow("html page") << QByteArray("<!DOCTYPE html><html><a href=\"http://x\">x</a></html>")
                                   << 0;
    }

    // Only the entry count is checked, so each row passes when parsing finishes and yields the
    // expected number, whatever the field contents.
    void hostileInputs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, entries);
        const auto b = M3uParserService::_parseM3uBytes(kSource, bytes);
        QCOMPARE(b.channels.size() + b.movies.size() + b.episodes.size(), entries);
    }
};

// Generates a main() without a GUI application that runs every slot; the class is declared in this
// .cpp, so the generated moc file must be included here.
QTEST_GUILESS_MAIN(TestM3uParser)
#include "tst_m3u_parser.moc"
