/*
 * Runs XtreamApiService and SourceValidator against a loopback TestPanel. It checks the form of
 * the requests a full catalogue fetch sends and how each list's failure (delay, reset connection,
 * HTML body, endless body, error status) shows up in the returned bundle. It also covers the texts
 * login validation answers for many answer shapes, and movie and series details. init starts a
 * fresh panel and resets the shared NetTimings before each test, and cleanup stops it.
 * xtreamSource builds an unstored source whose address ends in a slash and whose password holds a
 * space, and failureOf turns a task's AppError into its message.
 */
#include "app_error.h"
#include "net_timings.h"
#include "source_validator.h"
#include "test_panel.h"
#include "wait_for.h"
#include "xtream_api_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QTest>

using namespace orvane;
using orvane::testing::TestPanel;

namespace {

MediaSource xtreamSource(const TestPanel &panel)
{
    MediaSource source;
    source.id = QStringLiteral("s1");
    source.type = SourceType::xtream;
    // The trailing slash must not be doubled in built addresses: fullCatalogRequests expects
    // server + "/live/..." exactly.
    source.serverUrl = panel.baseUrl().toString() + "/";
    source.username = QStringLiteral("user");
    // The space checks that the password reaches the panel's query intact.
    source.password = QStringLiteral("pa ss");
    return source;
}

// Answers the AppError message, or an empty string when the task succeeded; other exceptions pass
// through.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const AppError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

class TestXtreamPanel : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void fullCatalogRequests();
    void listRequestsRunConcurrently();
    void failedListsAreNotAnswered();
    void endlessListsAreNotAnswered();
    void serverDidNotRespond_data();
    void serverDidNotRespond();
    void validateLogin_data();
    void validateLogin();
    void validateUnreachableAndInvalid();
    void vodDetail();
    void seriesDetail();

  private:
    std::unique_ptr<TestPanel> m_panel;
};

void TestXtreamPanel::init()
{
    m_panel = std::make_unique<TestPanel>();
    QVERIFY(m_panel->start());
    // Tests below lengthen xtreamTimeout, so the shared timings are reset before each one.
    netTimings() = NetTimings{};
}

void TestXtreamPanel::cleanup()
{
    m_panel->stop();
    m_panel.reset();
}

void TestXtreamPanel::fullCatalogRequests()
{
    m_panel->generateCatalog(7, 30, 40, 10, 5);
    const auto bundle = waitForTask(XtreamApiService::fetchFullCatalog(xtreamSource(*m_panel)));
    QVERIFY(bundle.hasLive && bundle.hasMovies && bundle.hasSeries);
    QCOMPARE(bundle.channels.size(), 30);
    QCOMPARE(bundle.movies.size(), 40);
    QCOMPARE(bundle.series.size(), 10);
    // 15 is three sections times the 5 passed last to generateCatalog; episodes only come from a
    // series detail request.
    QCOMPARE(bundle.categories.size(), 15);
    QVERIFY(bundle.episodes.isEmpty());

    const QString server = m_panel->baseUrl().toString();
    // Stored addresses carry the {username} and {password} markers in place of the real values.
    QCOMPARE(bundle.channels[0].streamUrl, server + "/live/{username}/{password}/1.ts");
    for (const auto &movie : bundle.movies)
        QVERIFY(movie.streamUrl.startsWith(server + "/movie/{username}/{password}/"));

    for (const char *action : XtreamApiService::kListActions) {
        const auto requests = m_panel->requestsTo(QString::fromLatin1(action));
        // Each list action is requested exactly once.
        QCOMPARE(requests.size(), 1);
        const auto &request = requests.first();
        QCOMPARE(request.path, "/player_api.php");
        // Three query items only, of which the two credentials are checked here.
        QCOMPARE(request.query.size(), 3);
        QCOMPARE(request.queryValue("username"), "user");
        QCOMPARE(request.queryValue("password"), "pa ss");
        QCOMPARE(request.header("user-agent"), "OrvanePlayer/1.0");
    }
}

void TestXtreamPanel::listRequestsRunConcurrently()
{
    m_panel->generateCatalog(1, 3, 3, 3);
    // The server answers none of the lists before it holds all of them: one after another, they would fail.
    TestPanel::Knobs together;
    // Set to the number of list actions: the panel answers only once that many requests are held
    // at the same time.
    together.holdTogether = int(std::size(XtreamApiService::kListActions));
    for (const char *action : XtreamApiService::kListActions)
        m_panel->setKnobs(QString::fromLatin1(action), together);
    const auto bundle = waitForTask(XtreamApiService::fetchFullCatalog(xtreamSource(*m_panel)));
    QCOMPARE(bundle.channels.size(), 3);
    QCOMPARE(bundle.movies.size(), 3);
    QCOMPARE(bundle.series.size(), 3);
}

void TestXtreamPanel::failedListsAreNotAnswered()
{
    m_panel->generateCatalog(3, 5, 6, 7);
    // Long enough for the other lists on a busy machine; the held one never answers.
    netTimings().xtreamTimeout = std::chrono::seconds(5);
    TestPanel::Knobs timeout;
    // 600000 ms lies far past the 5 s timeout, so the movie list never answers.
    timeout.delayMs = 600000;
    m_panel->setKnobs("get_vod_streams", timeout);
    TestPanel::Knobs reset;
    reset.fault = TestPanel::BodyFault::ResetConnection;
    // A reset live category list leaves hasLive set and only adds no categories.
    m_panel->setKnobs("get_live_categories", reset);
    m_panel->setXtreamAnswer("get_series", "<html><body>Maintenance</body></html>");

    const auto bundle = waitForTask(XtreamApiService::fetchFullCatalog(xtreamSource(*m_panel)));
    QVERIFY(bundle.hasLive);
    QVERIFY(!bundle.hasMovies);
    QVERIFY(!bundle.hasSeries); // HTML with status 200 counts as not answered
    QCOMPARE(bundle.channels.size(), 5);
    QVERIFY(bundle.movies.isEmpty() && bundle.series.isEmpty());
    // A failed category list does not clear its section's flag; it just brings no categories.
    QVERIFY(bundle.categories.isEmpty());
}

// A list that trickles without end is cut by the deadline and counts as not answered; the other lists are
// read as usual. (One that streams fast runs out the sync's budget: tst_catalog_sync.)
void TestXtreamPanel::endlessListsAreNotAnswered()
{
    m_panel->generateCatalog(3, 5, 6, 7);
    const QByteArray endlessList = "[\n{\"stream_id\":1,\"name\":\"a\",\"series_id\":1},\n";
    m_panel->setXtreamAnswer("get_series", endlessList);
    TestPanel::Knobs trickle;
    trickle.endless = true;
    // Slow chunks keep the body small, so the deadline ends this list before any budget could.
    trickle.chunkDelayMs = 5;
    m_panel->setKnobs("get_series", trickle);
    // Long enough for the other lists on a busy machine; the trickling one never ends.
    netTimings().xtreamTimeout = std::chrono::seconds(5);

    const auto bundle = waitForTask(XtreamApiService::fetchFullCatalog(xtreamSource(*m_panel)));
    QVERIFY(bundle.hasLive);
    QVERIFY(bundle.hasMovies);
    QVERIFY(!bundle.hasSeries);
    // The 6 movies match the third argument of generateCatalog above.
    QCOMPARE(bundle.movies.size(), 6);
}

void TestXtreamPanel::serverDidNotRespond_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("status 500") << 500 << QByteArray();
    QTest::newRow("html with 200") << 200 << QByteArray("<!DOCTYPE html><html>Blocked</html>");
    // A login-style object answered with status 200 is not a list and counts as not answered.
    QTest::newRow("error object with 200") << 200 << QByteArray(R"({"user_info":{"auth":0}})");
}

void TestXtreamPanel::serverDidNotRespond()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_panel->generateCatalog(1, 2, 2, 2);
    // Only the three item lists fail while the category lists still answer; the fetch then fails
    // as a whole, unlike failedListsAreNotAnswered where one item list arrived.
    for (const char *action : {"get_live_streams", "get_vod_streams", "get_series"}) {
        if (status != 200) {
            TestPanel::Knobs knobs;
            knobs.status = status;
            m_panel->setKnobs(QString::fromLatin1(action), knobs);
        } else {
            m_panel->setXtreamAnswer(QString::fromLatin1(action), body);
        }
    }
    QCOMPARE(failureOf(XtreamApiService::fetchFullCatalog(xtreamSource(*m_panel))), "Server did not respond");
}

void TestXtreamPanel::validateLogin_data()
{
    QTest::addColumn<QByteArray>("answer"); // empty: the panel's own login answer
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("expDate");     // "none" or "date of <seconds>"
    QTest::addColumn<QString>("connections"); // "none" or the text
    // An empty connections value means it is not compared below.
    QTest::newRow("panel login") << QByteArray() << true << ""
                                 << "date of 1893456000"
                                 << "";
    QTest::newRow("auth 0") << QByteArray(R"({"user_info":{"auth":0}})") << false
                            << "Invalid username or password"
                            << "none"
                            << "none";
    QTest::newRow("auth other text") << QByteArray(R"({"user_info":{"auth":"yes"}})") << false
                                     << "Invalid username or password"
                                     << "none"
                                     << "none";
    // Error texts are compared by prefix, so text may follow "Invalid JSON".
    QTest::newRow("html page") << QByteArray("<html><body>Login</body></html>") << false << "Invalid JSON"
                               << "none"
                               << "none";
    QTest::newRow("json array") << QByteArray("[]") << false << "Unexpected server response"
                                << "none"
                                << "none";
    QTest::newRow("no user_info") << QByteArray(R"({"user_info":"x"})") << false << "Authentication failed"
                                  << "none"
                                  << "none";
    // An auth of "1" is accepted and max_connections is kept verbatim, spaces included.
    QTest::newRow("auth string, exp number")
        << QByteArray(R"({"user_info":{"auth":"1","exp_date":1700000000,"max_connections":" 2 "}})") << true
        << ""
        << "date of 1700000000"
        << " 2 ";
    QTest::newRow("auth true, exp string")
        << QByteArray(R"({"user_info":{"auth":true,"exp_date":"1700000000","max_connections":3}})") << true
        << ""
        << "date of 1700000000"
        << "3";
    QTest::newRow("exp null") << QByteArray(R"({"user_info":{"auth":1,"exp_date":null}})") << true << ""
                              << "none"
                              << "none";
    QTest::newRow("exp null text") << QByteArray(R"({"user_info":{"auth":1,"exp_date":"null"}})") << true
                                   << ""
                                   << "none"
                                   << "none";
    QTest::newRow("exp empty") << QByteArray(R"({"user_info":{"auth":1,"exp_date":""}})") << true << ""
                               << "none"
                               << "none";
    // exp_date "0", like null, "null" and "", gives no date.
    QTest::newRow("exp zero") << QByteArray(R"({"user_info":{"auth":1,"exp_date":"0"}})") << true << ""
                              << "none"
                              << "none";
    // A real-number exp_date also gives no date.
    QTest::newRow("exp real") << QByteArray(R"({"user_info":{"auth":1,"exp_date":1700000000.0}})") << true
                              << ""
                              << "none"
                              << "none";
}

void TestXtreamPanel::validateLogin()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QString, expDate);
    QFETCH(QString, connections);
    m_panel->setCredentials("user", "pa ss");
    if (!answer.isEmpty())
        m_panel->setXtreamAnswer("login", answer);
    // The address gets surrounding spaces and "//", the username spaces; success expects the
    // panel's bare address and the request expects "user", while the password is sent as typed.
    const QString typed = "  " + m_panel->baseUrl().toString() + "//";
    const auto result = waitForTask(SourceValidator::validateXtream(typed, " user ", "pa ss"));
    QCOMPARE(result.ok, ok);
    if (ok) {
        QCOMPARE(result.error, std::nullopt);
        QCOMPARE(result.serverUrl, m_panel->baseUrl().toString());
    } else {
        QVERIFY2(result.error && result.error->startsWith(error), qPrintable(result.error.value_or("none")));
    }
    if (expDate == u"none") {
        QCOMPARE(result.expDate, std::nullopt);
    } else {
        // section(' ', 2) takes the number from "date of N"; the date is taken in local time and
        // compared as yyyy-MM-dd.
        const qint64 seconds = expDate.section(' ', 2).toLongLong();
        const QDate date = QDateTime::fromSecsSinceEpoch(seconds).date();
        QCOMPARE(result.expDate, date.toString("yyyy-MM-dd"));
    }
    if (connections != u"none" && !connections.isEmpty())
        QCOMPARE(result.maxConnections, connections);
    if (connections == u"none")
        QCOMPARE(result.maxConnections, std::nullopt);

    const auto login = m_panel->requestsTo("login");
    // Each validation sends exactly one login request, with the app's user agent.
    QCOMPARE(login.size(), 1);
    QCOMPARE(login[0].header("user-agent"), "OrvanePlayer/1.0");
    QCOMPARE(login[0].queryValue("username"), "user");
}

void TestXtreamPanel::validateUnreachableAndInvalid()
{
    TestPanel::Knobs knobs;
    knobs.status = 403;
    m_panel->setKnobs("login", knobs);
    const auto forbidden =
        waitForTask(SourceValidator::validateXtream(m_panel->baseUrl().toString(), "u", "p"));
    QVERIFY(!forbidden.ok);
    QCOMPARE(forbidden.error, "HTTP 403");

    // A blank address fails with "Invalid server URL".
    const auto invalid = waitForTask(SourceValidator::validateXtream("  ", "u", "p"));
    QVERIFY(!invalid.ok);
    QCOMPARE(invalid.error, "Invalid server URL");

    // The port is read before stop, so the address below points at a port nothing listens on; the
    // error only has to be non-empty.
    const quint16 port = m_panel->port();
    m_panel->stop();
    const auto refused =
        waitForTask(SourceValidator::validateXtream(QStringLiteral("127.0.0.1:%1").arg(port), "u", "p"));
    QVERIFY(!refused.ok);
    QVERIFY(refused.error && !refused.error->isEmpty());
}

void TestXtreamPanel::vodDetail()
{
    // backdrop_path is an array; its first address becomes backdropUrl.
    m_panel->setXtreamAnswer("get_vod_info", R"({"info":{"plot":"P","backdrop_path":["https://b/1.jpg"]}})");
    MediaSource source = xtreamSource(*m_panel);
    VodItem movie;
    movie.streamId = QStringLiteral("42");
    const VodDetail detail = waitForTask(XtreamApiService::fetchVodDetail(source, movie));
    QCOMPARE(detail.plot, "P");
    QCOMPARE(detail.backdropUrl, "https://b/1.jpg");
    const auto requests = m_panel->requestsTo("get_vod_info");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].queryValue("vod_id"), "42");

    TestPanel::Knobs knobs;
    knobs.status = 500;
    m_panel->setKnobs("get_vod_info", knobs);
    // A 500 answer gives an empty VodDetail instead of an error, unlike the series detail below,
    // which throws "HTTP 404".
    QCOMPARE(waitForTask(XtreamApiService::fetchVodDetail(source, movie)), VodDetail{});

    // For a source that is not Xtream the detail is empty and no request is sent.
    source.type = SourceType::m3uUrl;
    m_panel->clearRequests();
    QCOMPARE(waitForTask(XtreamApiService::fetchVodDetail(source, movie)), VodDetail{});
    QVERIFY(m_panel->requests().isEmpty());
}

void TestXtreamPanel::seriesDetail()
{
    m_panel->setXtreamAnswer("get_series_info", R"({"episodes":{"1":[{"id":"9","episode_num":1}]}})");
    const MediaSource source = xtreamSource(*m_panel);
    SeriesItem series;
    series.seriesId = QStringLiteral("5");
    const SeriesDetail detail = waitForTask(XtreamApiService::fetchSeriesDetail(source, series));
    // Seasons are keyed by the number from the "1" key; episode id 9 becomes a .mp4 address with
    // the credential markers.
    QCOMPARE(detail.seasons.size(), 1);
    QCOMPARE(detail.seasons[1][0].streamUrl,
             m_panel->baseUrl().toString() + "/series/{username}/{password}/9.mp4");
    QCOMPARE(m_panel->requestsTo("get_series_info").value(0).queryValue("series_id"), "5");

    TestPanel::Knobs knobs;
    knobs.status = 404;
    m_panel->setKnobs("get_series_info", knobs);
    QCOMPARE(failureOf(XtreamApiService::fetchSeriesDetail(source, series)), "HTTP 404");
}

QTEST_GUILESS_MAIN(TestXtreamPanel)
#include "tst_xtream_panel.moc"
