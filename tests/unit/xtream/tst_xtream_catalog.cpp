#include "app_error.h"
#include "source_validator.h"
#include "xtream_api_service.h"

#include <QTest>

using namespace orvane;

namespace {

const QString kServer = QStringLiteral("http://panel.example:8080");

enum Slot { LiveCats, Live, VodCats, Vod, SeriesCats, Series };

ParsedCatalogBundle build(std::initializer_list<std::pair<Slot, QByteArray>> bodies)
{
    XtreamApiService::ListAnswers answers;
    for (const auto &[slot, body] : bodies)
        answers[slot] = body;
    return XtreamApiService::_buildBundle(QStringLiteral("src"), kServer, answers);
}

} // namespace

// Slots are defined out of line: moc cannot read the raw string literals in their bodies.
class TestXtreamCatalog : public QObject
{
    Q_OBJECT
  private slots:
    void liveChannels();
    void movies();
    void series();
    void categories();
    // A stream list that is not one well-formed array counts as not answered; [] still empties the section.
    void streamListFlags_data();
    void streamListFlags();
    void addressesNeverHoldCredentials();
    void completeStreamUrl_data();
    void completeStreamUrl();
    void apiUri();
    void seriesDetail();
    void seriesDetailShapes();
    void vodDetail();
    void normalizeServerUrl_data();
    void normalizeServerUrl();
    void isValidHttpUrl_data();
    void isValidHttpUrl();
};

void TestXtreamCatalog::liveChannels()
{
    const auto bundle = build({{Live, R"([
        {"stream_id": 1, "name": "One", "num": 12, "category_id": "4", "stream_icon": "http://i/1.png",
         "epg_channel_id": " One.uk "},
        {"stream_id": "2", "name": "Two", "num": "12"},
        {"stream_id": 3, "name": "Three"},
        {"stream_id": 4, "name": "Four", "num": 12.0, "category_id": " ", "stream_icon": "N/A"},
        {"stream_id": 5, "name": "Five", "num": null, "stream_icon": "/logo.png", "epg_channel_id": "null"},
        {"name": "no id"}, {"stream_id": 7}, {"stream_id": "", "name": "blank id"}, [1], "x", null,
        {"stream_id": 8, "name": "   "}
    ])"}});
    QVERIFY(bundle.hasLive);
    QVERIFY(!bundle.hasMovies && !bundle.hasSeries);
    QCOMPARE(bundle.channels.size(), 5);
    const auto &one = bundle.channels[0];
    QCOMPARE(one.sourceId, "src");
    QCOMPARE(one.streamId, "1");
    QCOMPARE(one.channelNumber, 12);
    QCOMPARE(one.categoryId, "4");
    QCOMPARE(one.logoUrl, "http://i/1.png");
    QCOMPARE(one.epgChannelId, "One.uk");
    QCOMPARE(one.streamUrl, kServer + "/live/{username}/{password}/1.ts");
    QCOMPARE(bundle.channels[1].channelNumber, 12);
    QCOMPARE(bundle.channels[2].channelNumber, 3); // no num: 1-based position
    QCOMPARE(bundle.channels[2].categoryId, "0");  // missing category
    QCOMPARE(bundle.channels[3].channelNumber, 4); // 12.0 is not an integer
    QCOMPARE(bundle.channels[3].categoryId, "");   // present but blank
    QCOMPARE(bundle.channels[3].logoUrl, std::nullopt);
    QCOMPARE(bundle.channels[4].channelNumber, 5);
    QCOMPARE(bundle.channels[4].logoUrl, std::nullopt);
    QCOMPARE(bundle.channels[4].epgChannelId, std::nullopt);
}

void TestXtreamCatalog::movies()
{
    const auto bundle = build({{Vod, R"([
        {"stream_id": 10, "name": "Film", "container_extension": "mkv", "rating": "7.25", "added": "1600000000",
         "stream_icon": "https://p/10.jpg", "category_id": 3},
        {"stream_id": 11, "name": "Plain", "rating": 1e400, "added": 12.0, "container_extension": "N/A"}
    ])"}});
    QVERIFY(bundle.hasMovies);
    QCOMPARE(bundle.movies.size(), 2);
    const auto &film = bundle.movies[0];
    QCOMPARE(film.streamUrl, kServer + "/movie/{username}/{password}/10.mkv");
    QCOMPARE(film.rating, "7.3");
    QCOMPARE(film.addedAt, 1600000000);
    QCOMPARE(film.posterUrl, "https://p/10.jpg");
    QCOMPARE(film.categoryId, "3");
    const auto &plain = bundle.movies[1];
    QCOMPARE(plain.containerExtension, "mp4");
    QVERIFY(plain.streamUrl.endsWith("/11.mp4"));
    QCOMPARE(plain.rating, std::nullopt);
    QCOMPARE(plain.addedAt, 0);
}

void TestXtreamCatalog::series()
{
    const auto bundle = build({{Series, R"([
        {"series_id": 7, "name": "Show", "cover": "http://c/7.jpg", "backdrop_path": ["http://b/7.jpg"],
         "rating": 8, "last_modified": "1700000000", "plot": " Plot ", "cast": "A, B", "genre": "Drama",
         "releaseDate": "2020-01-02", "release_date": "ignored"},
        {"series_id": 8, "name": "Bare", "backdrop_path": [], "plot": "N/A", "cover": "cover.jpg"}
    ])"}});
    QVERIFY(bundle.hasSeries);
    QCOMPARE(bundle.series.size(), 2);
    const auto &show = bundle.series[0];
    QCOMPARE(show.posterUrl, "http://c/7.jpg");
    QCOMPARE(show.backdropUrl, "http://b/7.jpg");
    QCOMPARE(show.rating, "8.0");
    QCOMPARE(show.lastModified, 1700000000);
    QCOMPARE(show.plot, "Plot");
    QCOMPARE(show.castInfo, "A, B");
    QCOMPARE(show.genre, "Drama");
    QCOMPARE(show.releaseDate, "2020-01-02");
    const auto &bare = bundle.series[1];
    QCOMPARE(bare.backdropUrl, std::nullopt);
    QCOMPARE(bare.plot, std::nullopt);
    QCOMPARE(bare.posterUrl, std::nullopt);
    QCOMPARE(bare.lastModified, 0);
}

void TestXtreamCatalog::categories()
{
    const auto bundle = build({
        {LiveCats,
         R"([{"category_id": "1", "category_name": "News"}, {"category_id": "", "category_name": "x"},
                       "junk", {"category_id": 9, "category_name": "Sport"}])"},
        {Live, "[]"},
        {VodCats, R"([{"category_id": "5", "category_name": "Films"}])"},   // no movie list: dropped
        {SeriesCats, R"([{"category_id": "6", "category_name": "Shows"})"}, // truncated: empty list
        {Series, "[]"},
    });
    QVERIFY(bundle.hasLive && !bundle.hasMovies && bundle.hasSeries);
    QCOMPARE(bundle.categories.size(), 2);
    QCOMPARE(bundle.categories[0].categoryId, "1");
    QCOMPARE(bundle.categories[0].sortOrder, 0);
    QCOMPARE(bundle.categories[0].kind, CatalogKind::live);
    QCOMPARE(bundle.categories[1].categoryId, "9");
    QCOMPARE(bundle.categories[1].name, "Sport");
    QCOMPARE(bundle.categories[1].sortOrder, 3); // positions of skipped elements are not reused
}

void TestXtreamCatalog::streamListFlags_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answered");
    QTest::newRow("empty array") << QByteArray("[]") << true;
    QTest::newRow("html page") << QByteArray("<html><body>502 Bad Gateway</body></html>") << false;
    QTest::newRow("error object") << QByteArray(R"({"user_info":{"auth":0}})") << false;
    QTest::newRow("object of streams") << QByteArray(R"({"1":{"stream_id":1,"name":"a"}})") << false;
    QTest::newRow("truncated") << QByteArray(R"([{"stream_id":1,"name":"a"},{"stream_id":2,"na)") << false;
    QTest::newRow("trailing garbage") << QByteArray(R"([{"stream_id":1,"name":"a"}]<br>)") << false;
    QTest::newRow("empty body") << QByteArray() << false;
    QTest::newRow("deep nesting in an element")
        << "[{\"stream_id\":1,\"name\":\"a\",\"x\":" + QByteArray(10000, '[') + QByteArray(10000, ']') + "}]"
        << false;
    QTest::newRow("huge number") << QByteArray(R"([{"stream_id":1,"name":"a","num":1e99999}])") << true;
}

void TestXtreamCatalog::streamListFlags()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, answered);
    const auto bundle = build({{Live, body}, {Vod, body}, {Series, body}});
    QCOMPARE(bundle.hasLive, answered);
    QCOMPARE(bundle.hasMovies, answered);
    QCOMPARE(bundle.hasSeries, answered);
    if (!answered)
        QVERIFY(bundle.channels.isEmpty() && bundle.movies.isEmpty() && bundle.series.isEmpty());
    const auto none = build({});
    QVERIFY(!none.hasLive && !none.hasMovies && !none.hasSeries);
}

void TestXtreamCatalog::addressesNeverHoldCredentials()
{
    const auto bundle = build({{Live, R"([{"stream_id":1,"name":"a"}])"},
                               {Vod, R"([{"stream_id":2,"name":"b","container_extension":"avi"}])"}});
    for (const QString &url : {bundle.channels[0].streamUrl, bundle.movies[0].streamUrl}) {
        QVERIFY(url.contains("/{username}/{password}/"));
        QCOMPARE(XtreamApiService::completeStreamUrl(url, "me", "p w"),
                 QString(url).replace("{username}", "me").replace("{password}", "p w"));
    }
}

void TestXtreamCatalog::completeStreamUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("completed");
    QTest::newRow("movie, space kept") << "http://h/movie/{username}/{password}/1.mkv"
                                       << "u@x"
                                       << "p w%"
                                       << "http://h/movie/u@x/p w%/1.mkv";
    QTest::newRow("m3u unchanged") << "http://h/stream.ts?a={b}"
                                   << "u"
                                   << "p"
                                   << "http://h/stream.ts?a={b}";
    QTest::newRow("every marker") << "{username}/{password}/{username}"
                                  << "a"
                                  << "b"
                                  << "a/b/a";
    QTest::newRow("empty credentials") << "http://h/live/{username}/{password}/1.ts"
                                       << ""
                                       << ""
                                       << "http://h/live///1.ts";
    QTest::newRow("marker inside a value") << "x/{username}/{password}"
                                           << "{password}"
                                           << "secret"
                                           << "x/{password}/secret";
}

void TestXtreamCatalog::completeStreamUrl()
{
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, completed);
    QCOMPARE(XtreamApiService::completeStreamUrl(address, user, password), completed);
}

void TestXtreamCatalog::apiUri()
{
    MediaSource source;
    source.type = SourceType::xtream;
    source.serverUrl = "  panel.example:8080/ ";
    source.username = "a b";
    source.password = "p&w=/é~";
    const QUrl url = XtreamApiService::_apiUri(source, "get_vod_info", {{"vod_id", "1 2"}});
    QCOMPARE(url.toString(QUrl::FullyEncoded),
             "http://panel.example:8080/player_api.php?username=a+b&password=p%26w%3D%2F%C3%A9~"
             "&action=get_vod_info&vod_id=1+2");
}

void TestXtreamCatalog::seriesDetail()
{
    const QByteArray body = R"({"episodes": {
        "2": [{"id": "21", "episode_num": 2, "title": "Second", "container_extension": "mkv",
               "info": {"movie_image": "http://t/21.jpg", "duration": "00:40:00"}},
              {"id": "20", "episode_num": "1"},
              {"id": "", "title": "no id"}, "junk"],
        "1": [{"id": "10"}],
        "01": [{"id": "11", "title": "Replaces"}],
        "x": [{"id": "99", "episode_num": 5}],
        "3": [],
        "4": "not a list"
    }})";
    const SeriesDetail detail = XtreamApiService::_readSeriesDetail(kServer, body);
    QCOMPARE(detail.seasons.keys(), QList<qint64>({1, 2}));
    // "1", "01" and the non-number "x" all mean season 1; the one read last wins.
    QCOMPARE(detail.seasons[1].size(), 1);
    QCOMPARE(detail.seasons[1][0].id, "99");
    QCOMPARE(detail.seasons[1][0].title, "Episode 5");
    const auto &season2 = detail.seasons[2];
    QCOMPARE(season2.size(), 2);
    QCOMPARE(season2[0].id, "20");
    QCOMPARE(season2[0].title, "Episode 1");
    QCOMPARE(season2[0].streamUrl, kServer + "/series/{username}/{password}/20.mp4");
    QCOMPARE(season2[1].title, "Second");
    QCOMPARE(season2[1].season, 2);
    QCOMPARE(season2[1].thumbnailUrl, "http://t/21.jpg");
    QCOMPARE(season2[1].duration, "00:40:00");
    QCOMPARE(season2[1].streamUrl, kServer + "/series/{username}/{password}/21.mkv");
}

void TestXtreamCatalog::seriesDetailShapes()
{
    const auto byPosition = XtreamApiService::_readSeriesDetail(
        kServer, R"({"episodes": [[{"id": "a"}], [], [{"id": "c"}, {"id": "d"}]]})");
    QCOMPARE(byPosition.seasons.keys(), QList<qint64>({1, 3}));
    QCOMPARE(byPosition.seasons[3][1].episodeNum, 2);
    QVERIFY(XtreamApiService::_readSeriesDetail(kServer, R"({"episodes": "none"})").seasons.isEmpty());
    QVERIFY(XtreamApiService::_readSeriesDetail(kServer, "[1,2]").seasons.isEmpty());
    QVERIFY_THROWS_EXCEPTION(AppError, XtreamApiService::_readSeriesDetail(kServer, "<html>"));
}

void TestXtreamCatalog::vodDetail()
{
    const VodDetail detail = XtreamApiService::_readVodDetail(R"({"info": {
        "description": "From description", "plot": "", "genre": "Drama", "director": "N/A",
        "actors": "A", "release_date": "2001", "duration": "01:30:00",
        "backdrop_path": [], "movie_image": "https://m/1.jpg"}})");
    QCOMPARE(detail.plot, "From description");
    QCOMPARE(detail.genre, "Drama");
    QCOMPARE(detail.director, std::nullopt);
    QCOMPARE(detail.cast, "A");
    QCOMPARE(detail.releaseDate, "2001");
    QCOMPARE(detail.duration, "01:30:00");
    QCOMPARE(detail.backdropUrl, "https://m/1.jpg");
    QCOMPARE(XtreamApiService::_readVodDetail(R"({"info": []})"), VodDetail{});
    QCOMPARE(XtreamApiService::_readVodDetail("garbage"), VodDetail{});
}

void TestXtreamCatalog::normalizeServerUrl_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("host and port") << "  host.example:8080/ "
                                   << "http://host.example:8080";
    QTest::newRow("every trailing slash") << "http://h///"
                                          << "http://h";
    QTest::newRow("https kept") << "https://h/"
                                << "https://h";
    QTest::newRow("capital scheme") << "HTTPS://h"
                                    << "http://HTTPS://h";
    QTest::newRow("empty") << ""
                           << "http:";
    // Encoded as a browser would, so the request addresses built on it parse.
    QTest::newRow("space and | encoded") << " http://h:8080/my panel|x/ "
                                         << "http://h:8080/my%20panel%7Cx";
    QTest::newRow("lone percent encoded") << "h/a%zz%41%"
                                          << "http://h/a%25zz%41%25";
    QTest::newRow("unicode host kept")
        << QString::fromUtf8("b\u00fccher.de:8080") << QString::fromUtf8("http://b\u00fccher.de:8080");
}

void TestXtreamCatalog::normalizeServerUrl()
{
    QFETCH(QString, typed);
    QFETCH(QString, normalized);
    QCOMPARE(SourceValidator::normalizeServerUrl(typed), normalized);
    QVERIFY(QUrl(normalized + "/player_api.php?username=u", QUrl::StrictMode).isValid());
}

void TestXtreamCatalog::isValidHttpUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("http") << "http://h.example/list.m3u" << true;
    QTest::newRow("capital scheme") << "HTTP://h.example" << true;
    QTest::newRow("padded https") << "  https://h.example:8080  " << true;
    QTest::newRow("ftp") << "ftp://h.example/x" << false;
    QTest::newRow("scheme only") << "http://" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("no scheme") << "h.example" << false;
    QTest::newRow("space in query") << "http://h.example/get.php?type=m3u plus" << true;
    QTest::newRow("| in query") << "http://h.example/get.php?type=m3u|x" << true;
    QTest::newRow("unicode host") << QString::fromUtf8("http://b\u00fccher.de/list.m3u") << true;
    QTest::newRow("user info") << "http://me:secret@h.example/list.m3u" << true;
    QTest::newRow("space in host") << "http://h example/list.m3u" << false;
    QTest::newRow("port out of range") << "http://h.example:99999/" << false;
}

void TestXtreamCatalog::isValidHttpUrl()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(SourceValidator::isValidHttpUrl(text), valid);
}

QTEST_GUILESS_MAIN(TestXtreamCatalog)
#include "tst_xtream_catalog.moc"
