/*
 * Tests drive a TestPanel HTTP server through plain GET requests and check its raw answers: login
 * rules, the generated catalogue and its quirks, detail answers, pictures, request recording,
 * static bodies, byte ranges, per-endpoint knobs and a prompt stop. The shared m_panel is started
 * once, and init clears its knobs and recorded requests so that each test starts from zero. Each
 * request runs through the rawGet coroutine, and get hands back its finished Reply through
 * orvane::waitForTask. The login and stop tests start a panel of their own, so the credentials and
 * long delays they set never reach the shared one.
 */
#include "test_panel.h"
#include "wait_for.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTest>

using orvane::testing::TestPanel;

namespace {

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

// The parts of a finished reply that the tests compare; status stays 0 when the reply carries no
// HTTP status code.
struct Reply
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // Looks up a header by name without regard to case and returns the first match, or an empty
    // array when it is absent, so comparing with QByteArray() checks that the header was not sent.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// A plain request with chosen headers and no redirect handling, to look at the panel's raw answers.
QCoro::Task<Reply> rawGet(QNetworkAccessManager &nam, QUrl url, RawHeaders headers = {})
{
    QNetworkRequest request(url);
    // With manual redirects a 302 from the redirect knob comes back as it is, so its Location
    // header can be read instead of being followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = nam.get(request);
    // Suspends until the reply finishes, whether it succeeds or fails, so a reply with a truncated
    // body still yields its status, headers and error.
    co_await qCoro(reply).waitForFinished();
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    // The reply is deleted only once control is back in the event loop, after every field has been
    // copied out.
    reply->deleteLater();
    co_return result;
}

// Returns a null document on a parse error and prints the first 200 bytes, which is what the
// garbage-body knob test relies on.
QJsonDocument parse(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << "invalid JSON:" << error.errorString() << body.left(200);
    return doc;
}

// "key:shape" of a member, for checking that every quirk a panel sends is generated.
QString shapeOf(const QJsonObject &item, const QString &key)
{
    const QJsonValue value = item.value(key);
    QString shape;
    // Undefined (key absent) and null are told apart, so "num:missing" and "epg_channel_id:null"
    // count as different shapes.
    if (value.isUndefined())
        shape = u"missing"_qs;
    else if (value.isNull())
        shape = u"null"_qs;
    else if (value.isDouble())
        shape = u"number"_qs;
    else if (value.isArray())
        shape = value.toArray().isEmpty() ? u"empty list"_qs : u"list"_qs;
    else if (value.toString() == u"N/A")
        shape = u"N/A"_qs;
    else
        shape = value.toString().isEmpty() ? u"empty"_qs : u"string"_qs;
    return key + u':' + shape;
}

} // namespace

class TstTestPanel : public QObject
{
    Q_OBJECT

  private:
    // Started once in initTestCase and shared by every test; it accepts any username and password.
    TestPanel m_panel;
    QNetworkAccessManager m_nam;

    // Joins the base address and the already encoded path and query as text, so the query's
    // encoding reaches the panel unchanged.
    QUrl url(const QString &pathAndQuery) const { return QUrl(m_panel.baseUrl().toString() + pathAndQuery); }
    Reply get(const QString &pathAndQuery, RawHeaders headers = {})
    {
        return orvane::waitForTask(rawGet(m_nam, url(pathAndQuery), std::move(headers)));
    }
    QJsonArray list(const QString &action)
    {
        // The credentials u and p are accepted by the shared panel; the result is an empty array
        // when the body is not a JSON array.
        return parse(get(u"/player_api.php?username=u&password=p&action="_qs + action).body).array();
    }

  private slots:
    void initTestCase() { QVERIFY(m_panel.start()); }
    void init()
    {
        // Knobs and recorded requests from one test would otherwise leak into the next;
        // recordsRequests and detailAnswers count requests exactly.
        m_panel.clearKnobs();
        m_panel.clearRequests();
    }

    void login()
    {
        TestPanel panel; // its own credentials; m_panel keeps accepting everyone
        QVERIFY(panel.start());
        // A space and an ampersand in the password check that the panel decodes the query.
        panel.setCredentials(u"alice"_qs, u"pa ss&1"_qs);
        const QString api = panel.baseUrl().toString() + u"/player_api.php?username=alice&password="_qs;

        // The password is sent with + for the space and %26 for the ampersand, and the answer must
        // echo it decoded.
        const Reply good = orvane::waitForTask(rawGet(m_nam, QUrl(api + u"pa+ss%261"_qs)));
        QCOMPARE(good.status, 200);
        QVERIFY(good.header("Content-Type").startsWith("application/json"));
        const QJsonObject answer = parse(good.body).object();
        const QJsonObject info = answer.value(u"user_info").toObject();
        QCOMPARE(info.value(u"auth").toInt(), 1);
        QCOMPARE(info.value(u"status").toString(), u"Active"_qs);
        QVERIFY(info.value(u"exp_date").toString().toLongLong() > 0);
        QCOMPARE(info.value(u"max_connections").toString(), u"1"_qs);
        QCOMPARE(info.value(u"password").toString(), u"pa ss&1"_qs);
        QVERIFY(answer.value(u"server_info").isObject());

        const QByteArray denied = R"({"user_info":{"auth":0}})";
        QCOMPARE(orvane::waitForTask(rawGet(m_nam, QUrl(api + u"wrong"_qs))).body, denied);
        // Here the password is "x" and the action is a separate parameter; wrong credentials still
        // get the plain denial, whatever the action.
        QCOMPARE(orvane::waitForTask(rawGet(m_nam, QUrl(api + u"x&action=get_live_streams"_qs))).body,
                 denied);

        const QByteArray custom = R"({"user_info":{"auth":"1","exp_date":null}})";
        // A set answer replaces the generated login answer completely, even for the right
        // credentials.
        panel.setXtreamAnswer(u"login"_qs, custom);
        QCOMPARE(orvane::waitForTask(rawGet(m_nam, QUrl(api + u"pa+ss%261"_qs))).body, custom);
    }

    void generatedCatalog()
    {
        // The counts give 300 live items, 400 movies, 120 series and 10 live categories; the first
        // argument changes the content, as generatedCatalogIsDeterministic shows.
        m_panel.generateCatalog(7, 300, 400, 120, 10);
        const QJsonArray live = list(u"get_live_streams"_qs);
        const QJsonArray movies = list(u"get_vod_streams"_qs);
        const QJsonArray series = list(u"get_series"_qs);
        QCOMPARE(live.size(), 300);
        QCOMPARE(movies.size(), 400);
        QCOMPARE(series.size(), 120);
        QCOMPARE(list(u"get_live_categories"_qs).size(), 10);
        // With 10 live categories, the first movie category is expected to have id "11", so
        // category ids run on across kinds.
        QCOMPARE(list(u"get_vod_categories"_qs)[0].toObject().value(u"category_id").toString(), u"11"_qs);
        QCOMPARE(list(u"get_series_categories"_qs)[7].toObject().value(u"category_name").toString(),
                 u"For Adults"_qs);
        QCOMPARE(live[0].toObject().value(u"stream_id").toVariant().toInt(), 1);
        // Stream ids also run on across kinds: live items take 1 to 300, so the first movie is
        // 301.
        QCOMPARE(movies[0].toObject().value(u"stream_id").toVariant().toInt(), 301);

        QSet<QString> seen;
        const auto note = [&seen](const QJsonArray &items, const QStringList &keys) {
            for (const QJsonValue &item : items) {
                QVERIFY(!item.toObject().value(u"name").toString().isEmpty());
                for (const QString &key : keys)
                    seen.insert(shapeOf(item.toObject(), key));
            }
        };
        note(live, {u"num"_qs, u"stream_icon"_qs, u"epg_channel_id"_qs, u"category_id"_qs});
        note(movies, {u"rating"_qs, u"container_extension"_qs, u"added"_qs, u"stream_id"_qs});
        note(series, {u"backdrop_path"_qs, u"plot"_qs, u"releaseDate"_qs, u"last_modified"_qs});
        // Each listed shape must occur at least once among the generated items, so with these
        // counts the generator has to produce every quirk.
        for (const char *shape : {"num:number",
                                  "num:string",
                                  "num:missing",
                                  "stream_icon:N/A",
                                  "stream_icon:null",
                                  "stream_icon:empty",
                                  "epg_channel_id:null",
                                  "category_id:missing",
                                  "category_id:number",
                                  "category_id:string",
                                  "rating:N/A",
                                  "rating:number",
                                  "rating:empty",
                                  "rating:null",
                                  "container_extension:missing",
                                  "added:number",
                                  "added:string",
                                  "stream_id:string",
                                  "backdrop_path:list",
                                  "backdrop_path:empty list",
                                  "backdrop_path:string",
                                  "plot:N/A",
                                  "plot:null",
                                  "releaseDate:missing",
                                  "last_modified:number",
                                  "last_modified:string"})
            QVERIFY2(seen.contains(QString::fromLatin1(shape)), shape);
        // PHP escapes slashes in addresses.
        QVERIFY(get(u"/player_api.php?action=get_series"_qs).body.contains(R"(http:\/\/)"));
    }

    void generatedCatalogIsDeterministic()
    {
        m_panel.generateCatalog(42, 50, 50, 50);
        const QByteArray first = get(u"/player_api.php?action=get_vod_streams"_qs).body;
        const QByteArray detail = get(u"/player_api.php?action=get_series_info&series_id=3"_qs).body;
        m_panel.generateCatalog(43, 50, 50, 50);
        // Another first argument changes the movie list, while going back to 42 reproduces the
        // movie list and the series detail byte for byte.
        QVERIFY(get(u"/player_api.php?action=get_vod_streams"_qs).body != first);
        m_panel.generateCatalog(42, 50, 50, 50);
        QCOMPARE(get(u"/player_api.php?action=get_vod_streams"_qs).body, first);
        QCOMPARE(get(u"/player_api.php?action=get_series_info&series_id=3"_qs).body, detail);
    }

    void detailAnswers()
    {
        m_panel.generateCatalog(5, 10, 10, 10);
        const QJsonObject vod = parse(get(u"/player_api.php?action=get_vod_info&vod_id=12"_qs).body).object();
        QVERIFY(vod.value(u"info").isObject());
        // The detail answer carries back the requested vod_id, 12, as a number.
        QCOMPARE(vod.value(u"movie_data").toObject().value(u"stream_id").toInt(), 12);
        const QJsonObject series =
            parse(get(u"/player_api.php?action=get_series_info&series_id=4"_qs).body).object();
        const QJsonArray season1 = series.value(u"episodes").toObject().value(u"1").toArray();
        QVERIFY(!season1.isEmpty());
        QCOMPARE(season1.first().toObject().value(u"id").toString(), u"40101"_qs);

        const QByteArray fixed = R"({"episodes":[]})";
        m_panel.setXtreamAnswer(u"get_series_info"_qs, fixed);
        QCOMPARE(get(u"/player_api.php?action=get_series_info&series_id=4"_qs).body, fixed);
        // Requests are matched by action name: the generated answer and the fixed answer make 2,
        // and the last one kept its series_id.
        const auto requests = m_panel.requestsTo(u"get_series_info"_qs);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.last().queryValue(u"series_id"_qs), u"4"_qs);
    }

    // Picture addresses point at the panel only when asked, and the panel draws what they name.
    void pictures()
    {
        m_panel.generateCatalog(5, 20, 20, 20);
        // By default picture addresses name the host img.panel.test; FromPanel makes them point at
        // the panel itself.
        QVERIFY(get(u"/player_api.php?action=get_vod_streams"_qs).body.contains("img.panel.test"));
        m_panel.generateCatalog(5, 20, 20, 20, 5, TestPanel::Pictures::FromPanel);
        const QJsonArray movies = list(u"get_vod_streams"_qs);
        QString address;
        for (const QJsonValue &movie : movies) {
            const QString icon = movie.toObject().value(u"stream_icon").toString();
            QVERIFY(!icon.contains(u"img.panel.test"));
            // Some icons are N/A, null or empty, so only the last one that is an http address is
            // kept.
            if (icon.startsWith(u"http"))
                address = icon;
        }
        QVERIFY(address.startsWith(m_panel.baseUrl().toString() + u"/posters/"_qs));
        // Detail answers too (escaped slashes, as panels send them).
        const QByteArray escapedBase = m_panel.baseUrl().toString().toUtf8().replace("/", "\\/");
        bool pointed = false;
        for (int id = 1; id <= 5; ++id) {
            const QByteArray detail =
                get(u"/player_api.php?action=get_vod_info&vod_id="_qs + QString::number(id)).body;
            QVERIFY(!detail.contains("img.panel.test"));
            pointed = pointed || detail.contains(escapedBase);
        }
        QVERIFY(pointed);

        // Cuts the base off the full address to get the path and query that get expects.
        const Reply poster = get(address.mid(m_panel.baseUrl().toString().size()));
        QCOMPARE(poster.header("Content-Type"), QByteArray("image/jpeg"));
        // A poster is a 300x450 JPEG, and asking for the same path again returns identical bytes.
        QCOMPARE(QImage::fromData(poster.body).size(), QSize(300, 450));
        QCOMPARE(get(address.mid(m_panel.baseUrl().toString().size())).body, poster.body);
        const QImage seven = QImage::fromData(get(u"/posters/7.jpg"_qs).body);
        // A different number draws a different picture, unless the chosen poster is number 7
        // itself.
        QVERIFY(seven.pixel(2, 2) != QImage::fromData(poster.body).pixel(2, 2) ||
                address.endsWith(u"/7.jpg"));
        QCOMPARE(QImage::fromData(get(u"/logos/3.png"_qs).body).size(), QSize(200, 200));
        // A name that is not a number and an unknown folder both get 404; a body set with setBody
        // takes over a picture path.
        QCOMPARE(get(u"/posters/x.jpg"_qs).status, 404);
        QCOMPARE(get(u"/other/3.jpg"_qs).status, 404);
        m_panel.setBody(u"/covers/1.jpg"_qs, "<html>", "text/html");
        QCOMPARE(get(u"/covers/1.jpg"_qs).body, QByteArray("<html>"));
    }

    void recordsRequests()
    {
        m_panel.setBody(u"/playlist.m3u"_qs, "#EXTM3U\n", "audio/x-mpegurl");
        get(u"/playlist.m3u?z=1&a=%C3%BC&a=2&plus=a+b"_qs, {{"X-Probe", "yes"}});
        get(u"/player_api.php?username=u&password=p"_qs);
        QCOMPARE(m_panel.requests().size(), 2);
        const TestPanel::Request m3u = m_panel.requestsTo(u"/playlist.m3u"_qs).value(0);
        const QList<QPair<QString, QString>> query{
            {u"z"_qs, u"1"_qs}, {u"a"_qs, u"ü"_qs}, {u"a"_qs, u"2"_qs}, {u"plus"_qs, u"a b"_qs}};
        QCOMPARE(m3u.query, query);
        QCOMPARE(m3u.header(u"X-Probe"_qs), u"yes"_qs);
        for (const auto &[name, value] : m3u.headers) {
            // Recorded header names are lower case, and no name has the prefix remote_ or local_.
            QCOMPARE(name, name.toLower());
            QVERIFY2(!name.startsWith(u"remote_") && !name.startsWith(u"local_"), qPrintable(name));
        }
        // An API request with no action counts as login; matching by path finds the same single
        // request.
        QCOMPARE(m_panel.requestsTo(u"login"_qs).size(), 1);
        QCOMPARE(m_panel.requestsTo(u"/player_api.php"_qs).size(), 1);
    }

    void staticBodies()
    {
        m_panel.setBody(u"/get.php"_qs, "plain", "audio/x-mpegurl");
        // A body set with a query is answered only for that exact query, and other queries fall
        // back to the body set for the bare path.
        m_panel.setBody(u"/get.php?type=m3u_plus"_qs, "plus", "audio/x-mpegurl");
        QCOMPARE(get(u"/get.php?type=m3u"_qs).body, QByteArray("plain"));
        QCOMPARE(get(u"/get.php?type=m3u_plus"_qs).body, QByteArray("plus"));
        QCOMPARE(get(u"/live/u/p/1.ts"_qs).status, 404);
        // The guide path answers 404 until setGuide is called, then serves that body whatever the
        // query holds.
        QCOMPARE(get(u"/xmltv.php"_qs).status, 404); // no guide set yet
        m_panel.setGuide("<tv/>");
        QCOMPARE(get(u"/xmltv.php?username=u&password=p"_qs).body, QByteArray("<tv/>"));
    }

    void rangeRequests_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<QByteArray>("body");
        // With no Range header the whole body comes back with 200 and no Content-Range.
        QTest::newRow("none") << QByteArray() << 200 << QByteArray() << QByteArray("0123456789");
        QTest::newRow("closed") << QByteArray("bytes=2-4") << 206 << QByteArray("bytes 2-4/10")
                                << QByteArray("234");
        QTest::newRow("open") << QByteArray("bytes=7-") << 206 << QByteArray("bytes 7-9/10")
                              << QByteArray("789");
        // A suffix range takes the last 3 bytes of the 10, that is bytes 7 to 9.
        QTest::newRow("suffix") << QByteArray("bytes=-3") << 206 << QByteArray("bytes 7-9/10")
                                << QByteArray("789");
        // An end past the body is cut to the last byte, 9.
        QTest::newRow("past end") << QByteArray("bytes=8-99") << 206 << QByteArray("bytes 8-9/10")
                                  << QByteArray("89");
        QTest::newRow("unsatisfiable")
            << QByteArray("bytes=10-") << 416 << QByteArray("bytes */10") << QByteArray();
    }
    void rangeRequests()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        QFETCH(QByteArray, body);
        m_panel.setBody(u"/movie/u/p/9.mp4"_qs, "0123456789", "video/mp4");
        RawHeaders headers;
        if (!range.isEmpty())
            headers.append({"Range", range});
        const Reply reply = get(u"/movie/u/p/9.mp4"_qs, headers);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("Content-Range"), contentRange);
        // Accept-Ranges is sent in every case, including 200 and 416.
        QCOMPARE(reply.header("Accept-Ranges"), QByteArray("bytes"));
        QCOMPARE(reply.body, body);
    }

    void knobs()
    {
        m_panel.setBody(u"/k"_qs, "0123456789abcdef", "text/plain");
        TestPanel::Knobs knobs;
        knobs.status = 403;
        // The knob applies only to requests whose User-Agent matches; any other agent gets the
        // normal answer.
        knobs.whenUserAgent = u"OrvanePlayer/1.0"_qs;
        m_panel.setKnobs(u"/k"_qs, knobs);
        QCOMPARE(get(u"/k"_qs, {{"User-Agent", "OrvanePlayer/1.0"}}).status, 403);
        QCOMPARE(get(u"/k"_qs, {{"User-Agent", "VLC/3.0.20 LibVLC/3.0.20"}}).status, 200);

        // Resetting to {} clears the fields set before, so each case sets exactly one knob.
        knobs = {};
        knobs.fault = TestPanel::BodyFault::Garbage;
        m_panel.setKnobs(u"/k"_qs, knobs);
        const Reply garbage = get(u"/k"_qs);
        QCOMPARE(garbage.status, 200);
        QVERIFY(parse(garbage.body).isNull());

        knobs = {};
        knobs.gzip = true;
        m_panel.setKnobs(u"/k"_qs, knobs);
        // The body is gzipped even though the client asks for identity, and it starts with the
        // gzip magic bytes.
        const Reply gzipped = get(u"/k"_qs, {{"Accept-Encoding", "identity"}});
        QCOMPARE(gzipped.header("Content-Encoding"), QByteArray("gzip"));
        QVERIFY(gzipped.body.startsWith("\x1f\x8b"));

        knobs = {};
        knobs.redirectTo = u"/elsewhere"_qs;
        m_panel.setKnobs(u"/k"_qs, knobs);
        const Reply redirect = get(u"/k"_qs);
        QCOMPARE(redirect.status, 302);
        // The Location header holds the absolute address, built on the panel's base.
        QCOMPARE(redirect.header("Location"), url(u"/elsewhere"_qs).toEncoded());

        knobs = {};
        knobs.fault = TestPanel::BodyFault::Truncated;
        m_panel.setKnobs(u"/k"_qs, knobs);
        const Reply truncated = get(u"/k"_qs);
        // Content-Length announces all 16 bytes but fewer arrive, so the reply ends with a network
        // error.
        QCOMPARE(truncated.header("Content-Length"), QByteArray("16"));
        QVERIFY(truncated.error != QNetworkReply::NoError);

        // A knob on an action applies to that action only.
        m_panel.clearKnobs();
        knobs = {};
        knobs.status = 500;
        // After clearKnobs a knob set on an action name is answered only for that action.
        m_panel.setKnobs(u"get_vod_streams"_qs, knobs);
        QCOMPARE(get(u"/player_api.php?action=get_vod_streams"_qs).status, 500);
        QCOMPARE(get(u"/player_api.php?action=get_live_streams"_qs).status, 200);
    }

    void stopEndsSlowAnswersPromptly()
    {
        TestPanel panel;
        QVERIFY(panel.start());
        TestPanel::Knobs knobs;
        // Ten minutes of delay before the login answer, far longer than stop may take.
        knobs.delayMs = 600000;
        panel.setKnobs(u"login"_qs, knobs);
        QNetworkReply *reply =
            m_nam.get(QNetworkRequest(QUrl(panel.baseUrl().toString() + u"/player_api.php"_qs)));
        // Waits until the panel has recorded the request, so stop comes while the answer is still
        // pending.
        QTRY_COMPARE(panel.requests().size(), 1);
        QElapsedTimer clock;
        clock.start();
        panel.stop();
        // The bound is half the delay: a stop that waited for the answer would exceed it.
        QVERIFY(clock.elapsed() < 300000); // it did not wait for the answer
        // The reply belongs to the shared manager, which outlives this test, so it is aborted and
        // scheduled for deletion here.
        reply->abort();
        reply->deleteLater();
    }
};

QTEST_GUILESS_MAIN(TstTestPanel)
#include "tst_test_panel.moc"
