/*
 * Tests HttpClient against a local TestPanel server, which serves bodies per path, takes per-path
 * knobs (status, redirect, delays, chunk size, faults, gzip, endless bodies) and records the
 * requests it receives. Each test runs a coroutine to completion through orvane::waitForTask and
 * checks the resulting Outcome: the body or the streamed chunks, and the AppError message as text.
 * init clears the knobs and the request log before every test function, so each one sees only its
 * own requests. The tests cover headers, redirects and their limits, TLS roots, status handling,
 * byte caps, whole-request and idle time-outs, broken connections, streaming order, early stop and
 * bounded memory.
 */
#include "http_client.h"
#include "test_panel.h"
#include "wait_for.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <new>

using namespace std::chrono_literals;
using orvane::AppError;
using orvane::HttpClient;
using orvane::HttpOptions;
using orvane::testing::TestPanel;

namespace {

// One result per request: body holds the whole body (or the chunks joined when streamed), chunks
// holds the pieces in arrival order, and error holds the AppError message.
struct Outcome
{
    QByteArray body;
    QList<QByteArray> chunks;
    QString error; // empty on success
};

// waitFor never returns when the task throws, so the failure is caught inside the task.
QCoro::Task<Outcome> fetch(QUrl url, HttpOptions options = {})
{
    Outcome outcome;
    try {
        // Only AppError is caught here; any other exception type leaves the task.
        outcome.body = co_await HttpClient::get(url, options);
    } catch (const AppError &error) {
        outcome.error = error.message();
    }
    co_return outcome;
}

// With stopAfter -1 the sink never stops the download; with stopAfter 2 it returns false on the
// second chunk, so exactly two pieces arrive.
QCoro::Task<Outcome> fetchStreamed(QUrl url, HttpOptions options, int stopAfter = -1)
{
    Outcome outcome;
    try {
        // Named: g++ 12 destroys some temporaries of a co_await expression twice.
        HttpClient::ChunkSink sink = [&outcome, stopAfter](QByteArrayView chunk) {
            outcome.chunks.append(chunk.toByteArray());
            outcome.body.append(chunk);
            // E.g. stopAfter 2: after chunk 1, 1 < 2 gives true; after chunk 2, 2 < 2 gives false
            // and the download ends.
            return stopAfter < 0 || outcome.chunks.size() < stopAfter;
        };
        QCoro::Task<void> download = HttpClient::getStreamed(url, options, std::move(sink));
        co_await std::move(download);
    } catch (const AppError &error) {
        outcome.error = error.message();
    }
    co_return outcome;
}

// Tasks start at once, so awaiting them in turn lets them all run together.
QCoro::Task<QList<Outcome>> fetchAll(QList<QUrl> urls, HttpOptions options)
{
    std::vector<QCoro::Task<Outcome>> tasks;
    for (const QUrl &url : urls)
        tasks.push_back(fetch(url, options));
    QList<Outcome> outcomes;
    // The outcomes come back in the order of urls, whatever order the requests finish in.
    for (auto &task : tasks)
        outcomes.append(co_await task);
    co_return outcomes;
}

// Peak resident size of this process since the last resetPeakMemory(), in bytes.
qint64 peakMemory()
{
    // Linux only; VmHWM is the peak resident size, which the kernel reports in kB, hence the
    // factor 1024. Returns -1 when the file or the line is missing.
    QFile status(u"/proc/self/status"_qs);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // E.g. "VmHWM:   123456 kB": mid(6) and trimmed give "123456 kB", the first field is
        // 123456, and the result is 126418944 bytes.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong() * 1024;
    }
    return -1;
}

void resetPeakMemory()
{
    // Writing 5 to clear_refs resets the peak resident size to the current one, so the next
    // peakMemory measures growth from here. If the file cannot be opened, nothing is reset.
    QFile clear(u"/proc/self/clear_refs"_qs);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A self-signed certificate for 127.0.0.1 made by the openssl CLI; false when it cannot run.
bool makeCertificate(const QString &cert, const QString &key)
{
    QProcess openssl;
    openssl.start(u"openssl"_qs, {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"rsa:2048"_qs, u"-nodes"_qs,
                                  u"-keyout"_qs, key, u"-out"_qs, cert, u"-days"_qs, u"1"_qs, u"-subj"_qs,
                                  u"/CN=127.0.0.1"_qs, u"-addext"_qs, u"subjectAltName=IP:127.0.0.1"_qs});
    // If openssl cannot start, waitForFinished returns false, so a missing tool gives false and
    // the callers skip.
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
}

// Lower-case letters whose sequence shifts by one every 26 bytes, so a dropped or misplaced chunk
// changes the bytes. E.g. i = 0 gives 'a', i = 1 gives 'h', and i = 26 gives (182 + 1) % 26 = 1,
// which is 'b'.
QByteArray patternBody(int size)
{
    QByteArray body;
    body.reserve(size);
    for (int i = 0; i < size; ++i)
        body.append(char('a' + (i * 7 + i / 26) % 26));
    return body;
}

} // namespace

class TstHttpClient : public QObject
{
    Q_OBJECT

  private:
    // A single server for the whole test object, started once in initTestCase and shared by every
    // test function.
    TestPanel m_panel;

    // The path is joined to the base URL as text, so query strings reach the server exactly as
    // written.
    QUrl url(const QString &path) const { return QUrl(m_panel.baseUrl().toString() + path); }

  private slots:
    void initTestCase() { QVERIFY(m_panel.start()); }
    // Runs before every test function and every data row, so knobs and recorded requests from an
    // earlier test never leak into the next one.
    void init()
    {
        m_panel.clearKnobs();
        m_panel.clearRequests();
    }

    void sendsOnlyTheUserAgentHeader_data()
    {
        QTest::addColumn<QString>("userAgent");
        // Both the data-layer agent and an unrelated agent string must go out unchanged.
        QTest::newRow("data layer") << QString::fromLatin1(orvane::kDataUserAgent);
        QTest::newRow("m3u fallback") << QStringLiteral("VLC/3.0.20 LibVLC/3.0.20");
    }
    void sendsOnlyTheUserAgentHeader()
    {
        QFETCH(QString, userAgent);
        m_panel.setBody(u"/plain.txt"_qs, "hello", "text/plain");
        HttpOptions options;
        options.userAgent = userAgent;
        // The query holds a percent-encoded space, which must arrive decoded as "x y", with the
        // pairs in order.
        const Outcome outcome = orvane::waitForTask(fetch(url(u"/plain.txt?a=1&b=x%20y"_qs), options));
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.body, QByteArray("hello"));

        const auto requests = m_panel.requestsTo(u"/plain.txt"_qs);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, u"GET"_qs);
        QCOMPARE(requests[0].header(u"User-Agent"_qs), userAgent);
        const QList<QPair<QString, QString>> query{{u"a"_qs, u"1"_qs}, {u"b"_qs, u"x y"_qs}};
        QCOMPARE(requests[0].query, query);
        // What the network stack adds on its own is standard; nothing else may appear.
        const QSet<QString> standard{u"host"_qs, u"connection"_qs, u"accept-encoding"_qs,
                                     u"accept-language"_qs, u"user-agent"_qs};
        // Any recorded header name outside the set fails the test and prints its name and value.
        for (const auto &[name, value] : requests[0].headers)
            QVERIFY2(standard.contains(name), qPrintable(name + u": "_qs + value));
    }

    void followsRedirects_data()
    {
        QTest::addColumn<QString>("finalTarget");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // Two hops: /start.m3u redirects relatively to /hop.m3u, which redirects with an absolute
        // URL to the final target. The 404 row checks that a failure at the end of the chain is
        // reported as "HTTP 404" with an empty body.
        QTest::newRow("to a body") << u"/final.m3u"_qs << QByteArray("#EXTM3U\n") << QString();
        QTest::newRow("to a 404") << u"/missing.m3u"_qs << QByteArray() << u"HTTP 404"_qs;
    }
    void followsRedirects()
    {
        QFETCH(QString, finalTarget);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        m_panel.setBody(u"/final.m3u"_qs, "#EXTM3U\n", "audio/x-mpegurl");
        TestPanel::Knobs first;
        first.redirectTo = u"/hop.m3u"_qs;
        m_panel.setKnobs(u"/start.m3u"_qs, first);
        TestPanel::Knobs second;
        second.redirectTo = url(finalTarget).toString(); // absolute form
        m_panel.setKnobs(u"/hop.m3u"_qs, second);

        const Outcome outcome = orvane::waitForTask(fetch(url(u"/start.m3u"_qs)));
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.body, body);
        const auto finalRequests = m_panel.requestsTo(finalTarget);
        QCOMPARE(finalRequests.size(), 1);
        // No user agent is set in the options, so this checks that the data-layer default is still
        // sent after two hops.
        QCOMPARE(finalRequests[0].header(u"user-agent"_qs), QString::fromLatin1(orvane::kDataUserAgent));
    }

    void refusesRedirectsToLocalFiles()
    {
        TestPanel::Knobs knobs;
        // The request must fail, and no local file content may show up in the body.
        knobs.redirectTo = u"file:///etc/passwd"_qs;
        m_panel.setKnobs(u"/escape"_qs, knobs);
        const Outcome outcome = orvane::waitForTask(fetch(url(u"/escape"_qs)));
        QVERIFY(!outcome.error.isEmpty());
        QVERIFY(!outcome.body.contains("root:"));
    }

    void redirectRules_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("redirectTo");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("requests");
        // Resolved against the address that answered, as a browser does.
        QTest::newRow("relative") << u"/dir/start"_qs << u"final.m3u"_qs << QString() << 2;
        // Each hop asks for /loop again, so the panel must see the first request plus
        // kMaxRedirects followed hops before "Too many redirects".
        QTest::newRow("loop") << u"/loop"_qs << u"/loop"_qs << u"Too many redirects"_qs
                              << HttpClient::kMaxRedirects + 1;
        // %1 is replaced by the panel's port. The ftp target is refused without being requested,
        // so only the first request is counted.
        QTest::newRow("to ftp") << u"/escape"_qs << u"ftp://127.0.0.1:%1/x"_qs
                                << u"Unsupported redirect: only http and https can be requested"_qs << 1;
    }
    void redirectRules()
    {
        QFETCH(QString, start);
        QFETCH(QString, redirectTo);
        QFETCH(QString, error);
        QFETCH(int, requests);
        m_panel.setBody(u"/dir/final.m3u"_qs, "#EXTM3U\n");
        TestPanel::Knobs knobs;
        knobs.redirectTo = redirectTo.contains(u"%1") ? redirectTo.arg(m_panel.port()) : redirectTo;
        m_panel.setKnobs(start, knobs);
        const Outcome outcome = orvane::waitForTask(fetch(url(start)));
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.body, error.isEmpty() ? QByteArray("#EXTM3U\n") : QByteArray());
        // Counts every request the panel saw, including the redirect hops.
        QCOMPARE(m_panel.requests().size(), requests);
    }

    // An https address that redirects to an http mirror is followed (a browser does the same).
    void followsHttpsToHttp()
    {
        QTemporaryDir dir;
        const QString cert = dir.filePath(u"cert.pem"_qs);
        const QString key = dir.filePath(u"key.pem"_qs);
        if (!makeCertificate(cert, key))
            QSKIP("openssl could not make a test certificate");
        // Adds a TLS listener beside the plain one; the relative redirect below is served by the
        // plain listener.
        QVERIFY(m_panel.startTls(cert, key));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        QVERIFY(tls.addCaCertificates(cert));
        // Changes the process-wide default, so the self-signed root stays trusted for the rest of
        // this test object.
        QSslConfiguration::setDefaultConfiguration(tls);

        m_panel.setBody(u"/mirror.m3u"_qs, "#EXTM3U\n");
        TestPanel::Knobs knobs;
        knobs.redirectTo = u"/mirror.m3u"_qs; // on the plain listener
        m_panel.setKnobs(u"/secure.m3u"_qs, knobs);
        const Outcome outcome =
            orvane::waitForTask(fetch(QUrl(m_panel.tlsBaseUrl().toString() + u"/secure.m3u"_qs)));
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.body, QByteArray("#EXTM3U\n"));
        QCOMPARE(m_panel.requestsTo(u"/mirror.m3u"_qs).size(), 1);
    }

    // With acceptAnySuccess every final 2xx/3xx delivers its body; otherwise only 200 does.
    void successStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("acceptAnySuccess");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // With acceptAnySuccess, 203 and a 300 or 302 without a Location header deliver the body,
        // 204 delivers an empty one, and 404 still fails. Without it, 203 fails as "HTTP 203".
        QTest::newRow("203") << 203 << true << QByteArray("#EXTM3U\n") << QString();
        QTest::newRow("300 without location") << 300 << true << QByteArray("#EXTM3U\n") << QString();
        QTest::newRow("302 without location") << 302 << true << QByteArray("#EXTM3U\n") << QString();
        QTest::newRow("204") << 204 << true << QByteArray() << QString();
        QTest::newRow("404") << 404 << true << QByteArray() << u"HTTP 404"_qs;
        QTest::newRow("203 refused") << 203 << false << QByteArray() << u"HTTP 203"_qs;
    }
    void successStatuses()
    {
        QFETCH(int, status);
        QFETCH(bool, acceptAnySuccess);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        m_panel.setBody(u"/list.m3u"_qs, "#EXTM3U\n");
        TestPanel::Knobs knobs;
        knobs.status = status;
        m_panel.setKnobs(u"/list.m3u"_qs, knobs);
        HttpOptions options;
        options.acceptAnySuccess = acceptAnySuccess;
        const Outcome outcome = orvane::waitForTask(fetch(url(u"/list.m3u"_qs), options));
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.body, body);
    }

    // A server that never stops sending: the cap or the deadline ends the download, and memory stays near
    // the cap (or the read buffer) however fast the bytes come and however slow the reader is.
    void endlessBodiesEndBounded_data()
    {
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("slowReader");
        QTest::addColumn<QString>("error");
        // The cap row allows 32 MiB and 60 s, so the cap must end it. The deadline row has no cap
        // (-1), a 1.5 s deadline and a sink that sleeps 1 ms per chunk.
        QTest::newRow("cap") << qint64(32) * 1024 * 1024 << 60000 << false << u"Response too large"_qs;
        QTest::newRow("deadline, slow reader") << qint64(-1) << 1500 << true << u"timeout"_qs;
    }
    void endlessBodiesEndBounded()
    {
        QFETCH(qint64, maxBytes);
        QFETCH(int, timeoutMs);
        QFETCH(bool, slowReader);
        QFETCH(QString, error);
        m_panel.setBody(u"/endless.m3u"_qs,
                        "#EXTM3U\n#EXTINF:-1 group-title=\"News\",Channel\nhttp://127.0.0.1/1.ts\n");
        TestPanel::Knobs knobs;
        knobs.endless = true;
        m_panel.setKnobs(u"/endless.m3u"_qs, knobs);
        HttpOptions options;
        options.maxBytes = maxBytes;
        options.timeout = std::chrono::milliseconds(timeoutMs);

        // The peak is reset just before the download, so growth counts only this request.
        resetPeakMemory();
        const qint64 before = peakMemory();
        QElapsedTimer clock;
        clock.start();
        Outcome outcome;
        qint64 received = 0;
        if (slowReader) {
            const auto run = [&]() -> QCoro::Task<void> {
                try {
                    HttpClient::ChunkSink sink = [&received](QByteArrayView chunk) {
                        received += chunk.size();
                        // The sleep holds the reader back while the server keeps sending; the
                        // bound below checks that unread bytes do not pile up.
                        QThread::msleep(1);
                        return true;
                    };
                    QCoro::Task<void> download =
                        HttpClient::getStreamed(url(u"/endless.m3u"_qs), options, std::move(sink));
                    co_await std::move(download);
                } catch (const AppError &e) {
                    outcome.error = e.message();
                }
            };
            orvane::waitForTask(run());
        } else {
            outcome = orvane::waitForTask(fetch(url(u"/endless.m3u"_qs), options));
        }
        const qint64 growth = peakMemory() - before;
        QVERIFY2(outcome.error.contains(error, Qt::CaseInsensitive), qPrintable(outcome.error));
        // The bound is the cap plus 64 MiB of slack: 32 + 64 = 96 MiB for the cap row, and 0 + 64
        // = 64 MiB for the deadline row.
        const qint64 bound = std::max<qint64>(maxBytes, 0) + (qint64(64) << 20);
        QVERIFY2(growth < bound, qPrintable(u"peak grew by %1 MiB"_qs.arg(growth >> 20)));
        // Time, growth and bytes read go to the log only and are not checked.
        qInfo("%s: ended after %lld ms, peak memory grew by %lld MiB%s", QTest::currentDataTag(),
              qint64(clock.elapsed()), growth >> 20,
              slowReader ? qPrintable(u", %1 MiB read"_qs.arg(received >> 20)) : "");
    }

    // An exception from a sink (an allocation failure) is not swallowed and keeps its type; the
    // transfer is aborted, and the next request works.
    void sinkExceptionKeepsItsType()
    {
        // 12000 bytes are sent in 1000-byte chunks 20 ms apart, so the sink is called several
        // times.
        const QByteArray body = patternBody(12000);
        m_panel.setBody(u"/stream.ts"_qs, body, "video/mp2t");
        TestPanel::Knobs knobs;
        knobs.chunkDelayMs = 20;
        knobs.chunkSize = 1000;
        m_panel.setKnobs(u"/stream.ts"_qs, knobs);
        bool badAlloc = false;
        int chunks = 0;
        const auto run = [&]() -> QCoro::Task<void> {
            try {
                HttpClient::ChunkSink sink = [&chunks](QByteArrayView) -> bool {
                    // Throws on the second chunk. The catch is for std::bad_alloc, not AppError,
                    // so the test passes only if the type survives through the client.
                    if (++chunks == 2)
                        throw std::bad_alloc();
                    return true;
                };
                // Named: g++ 12 destroys some temporaries of a co_await expression twice.
                QCoro::Task<void> download =
                    HttpClient::getStreamed(url(u"/stream.ts"_qs), {}, std::move(sink));
                co_await std::move(download);
            } catch (const std::bad_alloc &) {
                badAlloc = true;
            }
        };
        orvane::waitForTask(run());
        QVERIFY(badAlloc);
        QCOMPARE(chunks, 2); // aborted at once: no chunk after the failure
        // A new fetch of the same path must return the whole body, so the aborted transfer must
        // not disturb later requests.
        const Outcome next = orvane::waitForTask(fetch(url(u"/stream.ts"_qs)));
        QCOMPARE(next.error, QString());
        QCOMPARE(next.body, body);
    }

    void concurrentRequestsFailAlone()
    {
        m_panel.generateCatalog(3, 20, 20, 20);
        TestPanel::Knobs slow;
        // The VOD streams are delayed 5 s, past the 500 ms time-out, and the series return 404.
        // The other four actions must still succeed with JSON arrays, so one failure does not
        // affect requests running at the same time.
        slow.delayMs = 5000;
        m_panel.setKnobs(u"get_vod_streams"_qs, slow);
        TestPanel::Knobs missing;
        missing.status = 404;
        m_panel.setKnobs(u"get_series"_qs, missing);
        const QStringList actions{u"get_live_categories"_qs,   u"get_live_streams"_qs,
                                  u"get_vod_categories"_qs,    u"get_vod_streams"_qs,
                                  u"get_series_categories"_qs, u"get_series"_qs};
        QList<QUrl> urls;
        for (const QString &action : actions)
            urls.append(url(u"/player_api.php?username=u&password=p&action="_qs + action));
        HttpOptions options;
        options.timeout = 500ms;
        const QList<Outcome> outcomes = orvane::waitForTask(fetchAll(urls, options));
        for (int i = 0; i < actions.size(); ++i) {
            const QString &error = outcomes[i].error;
            if (actions[i] == u"get_vod_streams")
                QVERIFY2(error.contains(u"timeout"), qPrintable(error));
            else if (actions[i] == u"get_series")
                QCOMPARE(error, u"HTTP 404"_qs);
            else
                QVERIFY2(error.isEmpty() && outcomes[i].body.startsWith('['), qPrintable(actions[i] + error));
        }
    }

    void statusErrors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // A path without a body ends in "HTTP 404" although its knob asks for status 200.
        QTest::newRow("unknown path") << u"/nothing-here"_qs << 200 << u"HTTP 404"_qs;
        QTest::newRow("server error") << u"/data.json"_qs << 500 << u"HTTP 500"_qs;
        QTest::newRow("forbidden") << u"/data.json"_qs << 403 << u"HTTP 403"_qs;
        // Without acceptAnySuccess a 204 counts as an error, unlike in successStatuses.
        QTest::newRow("no content") << u"/data.json"_qs << 204 << u"HTTP 204"_qs;
    }
    void statusErrors()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, error);
        m_panel.setBody(u"/data.json"_qs, "[]", "application/json");
        TestPanel::Knobs knobs;
        knobs.status = status;
        m_panel.setKnobs(path, knobs);
        const Outcome outcome = orvane::waitForTask(fetch(url(path)));
        QCOMPARE(outcome.error, error);
        QVERIFY(outcome.body.isEmpty()); // bodies of error statuses are not handed on
    }

    void timesOut_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("chunkDelayMs");
        // The silent server waits 10 s before it answers. The trickling body sends 4000 bytes in
        // 100-byte chunks every 100 ms, about 4 s, far past the 300 ms deadline.
        QTest::newRow("silent server") << 10000 << 0;
        // The deadline covers the whole request, not the pause between bytes.
        QTest::newRow("trickling body") << 0 << 100;
    }
    void timesOut()
    {
        QFETCH(int, delayMs);
        QFETCH(int, chunkDelayMs);
        m_panel.setBody(u"/slow"_qs, patternBody(4000));
        TestPanel::Knobs knobs;
        knobs.delayMs = delayMs;
        knobs.chunkDelayMs = chunkDelayMs;
        knobs.chunkSize = 100;
        m_panel.setKnobs(u"/slow"_qs, knobs);
        HttpOptions options;
        options.timeout = 300ms;
        const Outcome outcome = orvane::waitForTask(fetch(url(u"/slow"_qs), options));
        // The time-out ended it, not the server.
        QVERIFY2(outcome.error.toLower().contains(u"timeout"), qPrintable(outcome.error));
    }

    void brokenConnectionsFail_data()
    {
        QTest::addColumn<int>("fault");
        // The fault goes through the data table as an int and is cast back to BodyFault below.
        QTest::newRow("reset") << int(TestPanel::BodyFault::ResetConnection);
        QTest::newRow("truncated") << int(TestPanel::BodyFault::Truncated);
    }
    void brokenConnectionsFail()
    {
        QFETCH(int, fault);
        m_panel.setBody(u"/broken"_qs, patternBody(50000));
        TestPanel::Knobs knobs;
        knobs.fault = TestPanel::BodyFault(fault);
        m_panel.setKnobs(u"/broken"_qs, knobs);
        const Outcome outcome = orvane::waitForTask(fetch(url(u"/broken"_qs)));
        // The platform's text, never a short body taken for a whole one.
        QVERIFY2(!outcome.error.isEmpty(), outcome.body.left(40).constData());
        QVERIFY2(!outcome.error.startsWith(u"HTTP "), qPrintable(outcome.error));
        QVERIFY2(!outcome.error.contains(u"timeout"), qPrintable(outcome.error));
        // The server did receive the request, so the failure happened after connecting.
        QVERIFY(!m_panel.requestsTo(u"/broken"_qs).isEmpty());
    }

    void refusedConnectionFails()
    {
        // A second panel is started only to get a free address and then stopped, so connecting to
        // that address is refused.
        TestPanel closed;
        QVERIFY(closed.start());
        const QUrl address(closed.baseUrl().toString() + u"/x"_qs);
        closed.stop();
        const Outcome outcome = orvane::waitForTask(fetch(address));
        QVERIFY2(outcome.error.contains(u"refused", Qt::CaseInsensitive), qPrintable(outcome.error));
    }

    void gzip_data()
    {
        QTest::addColumn<bool>("withHeader");
        QTest::newRow("Content-Encoding: gzip") << true;
        QTest::newRow("no header") << false;
    }
    void gzip()
    {
        QFETCH(bool, withHeader);
        // 20000 pattern bytes inside an XML shell; the no-header row checks that the compressed
        // bytes are fewer.
        const QByteArray guide = "<?xml version=\"1.0\"?><tv>" + patternBody(20000) + "</tv>";
        m_panel.setGuide(guide);
        TestPanel::Knobs knobs;
        knobs.gzip = true;
        knobs.gzipHeader = withHeader;
        m_panel.setKnobs(u"xmltv.php"_qs, knobs);
        const Outcome outcome = orvane::waitForTask(fetch(url(u"/xmltv.php?username=u&password=p"_qs)));
        QCOMPARE(outcome.error, QString());
        if (withHeader) {
            QCOMPARE(outcome.body, guide);
        } else {
            // Without the header the bytes arrive as sent; the guide reader sniffs them.
            QVERIFY(outcome.body.startsWith("\x1f\x8b"));
            QVERIFY(outcome.body.size() < guide.size());
        }
    }

    void byteCap_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("error");
        // A body of exactly maxBytes passes, and one byte more fails: 999 and 1000 pass, 1001
        // fails.
        QTest::newRow("below") << 999 << false << qint64(1000) << QString();
        QTest::newRow("exactly") << 1000 << false << qint64(1000) << QString();
        QTest::newRow("above") << 1001 << false << qint64(1000) << u"Response too large"_qs;
        QTest::newRow("large") << 3000000 << false << qint64(100000) << u"Response too large"_qs;
        // The cap counts inflated bytes: a small compressed answer can still be too large.
        QTest::newRow("gzip bomb") << 2000000 << true << qint64(100000) << u"Response too large"_qs;
    }
    void byteCap()
    {
        QFETCH(int, size);
        QFETCH(bool, gzip);
        QFETCH(qint64, maxBytes);
        QFETCH(QString, error);
        m_panel.setBody(u"/big"_qs, QByteArray(size, 'x'));
        TestPanel::Knobs knobs;
        knobs.gzip = gzip;
        m_panel.setKnobs(u"/big"_qs, knobs);
        HttpOptions options;
        options.maxBytes = maxBytes;
        const Outcome outcome = orvane::waitForTask(fetch(url(u"/big"_qs), options));
        QCOMPARE(outcome.error, error);
        if (error.isEmpty())
            QCOMPARE(outcome.body.size(), size);
    }

    void refusesOtherSchemes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << u"file:///etc/passwd"_qs;
        QTest::newRow("qrc") << u"qrc:/main.qml"_qs;
        // %1 is replaced by the panel's port. Every address must fail with "Unsupported address"
        // before any request reaches the panel.
        QTest::newRow("ftp") << u"ftp://127.0.0.1:%1/x"_qs;
        QTest::newRow("no host") << u"http://"_qs;
        QTest::newRow("no scheme") << u"127.0.0.1:%1/x"_qs;
        QTest::newRow("empty") << QString();
    }
    void refusesOtherSchemes()
    {
        QFETCH(QString, address);
        const QString withPort = address.contains(u"%1") ? address.arg(m_panel.port()) : address;
        const Outcome outcome = orvane::waitForTask(fetch(QUrl(withPort)));
        QVERIFY2(outcome.error.startsWith(u"Unsupported address"), qPrintable(outcome.error));
        QVERIFY(m_panel.requests().isEmpty());
    }

    void streamsChunksInOrder()
    {
        const QByteArray body = patternBody(12000);
        m_panel.setBody(u"/stream.ts"_qs, body, "video/mp2t");
        TestPanel::Knobs knobs;
        knobs.chunkDelayMs = 20;
        knobs.chunkSize = 1000;
        m_panel.setKnobs(u"/stream.ts"_qs, knobs);
        // Default options and no stop, so the chunks must join to the full 12000 bytes.
        const Outcome outcome = orvane::waitForTask(fetchStreamed(url(u"/stream.ts"_qs), {}));
        QCOMPARE(outcome.error, QString());
        QVERIFY2(outcome.chunks.size() > 1, "the body should arrive in several pieces");
        QCOMPARE(outcome.body, body);
    }

    // A root given with one request is trusted for that request only, and on top of the system's roots.
    void extraRootsPerRequest()
    {
        QTemporaryDir dir;
        const QString cert = dir.filePath(u"own.pem"_qs);
        const QString key = dir.filePath(u"own.key"_qs);
        if (!makeCertificate(cert, key))
            QSKIP("openssl could not make a test certificate");
        // A separate panel with its own certificate, which the default configuration changed in
        // followsHttpsToHttp does not trust.
        TestPanel secure;
        QVERIFY(secure.start());
        QVERIFY(secure.startTls(cert, key));
        secure.setBody(u"/package.zip"_qs, "PK-body");
        const QUrl address(secure.tlsBaseUrl().toString() + u"/package.zip"_qs);

        // Without an extra root the self-signed certificate fails verification, and no body is
        // delivered.
        const Outcome untrusted = orvane::waitForTask(fetch(address));
        QVERIFY2(!untrusted.error.isEmpty() && untrusted.body.isEmpty(), qPrintable(untrusted.error));

        HttpOptions options;
        options.extraCaCertificates = QSslCertificate::fromPath(cert);
        QCOMPARE(options.extraCaCertificates.size(), 1);
        const Outcome trusted = orvane::waitForTask(fetch(address, options));
        QCOMPARE(trusted.error, QString());
        QCOMPARE(trusted.body, QByteArray("PK-body"));

        // The per-request configuration must hold the extra root and every system root, while the
        // process default must stay without the extra root.
        const QList<QSslCertificate> roots = HttpClient::sslConfiguration(options).caCertificates();
        QVERIFY(roots.contains(options.extraCaCertificates.constFirst()));
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        // Needs a non-empty system certificate store; an empty store fails here.
        QVERIFY(!system.isEmpty());
        for (const QSslCertificate &root : system)
            QVERIFY(roots.contains(root));
        QVERIFY(!QSslConfiguration::defaultConfiguration().caCertificates().contains(
            options.extraCaCertificates.constFirst()));
    }

    // No byte for idleTimeout fails the request, however long it has run; a steady trickle never does,
    // with the whole-request deadline switched off.
    void idleTimeout_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("chunkDelayMs");
        QTest::addColumn<bool>("fails");
        // Rows: 10 s of silence before the headers, 100-byte chunks 10 s apart, and 100-byte
        // chunks every 60 ms for 2000 bytes (about 1.2 s in all, with each gap under 400 ms).
        QTest::newRow("silent before the headers") << 10000 << 0 << true;
        QTest::newRow("stalls mid-body") << 0 << 10000 << true;
        QTest::newRow("steady trickle") << 0 << 60 << false;
    }
    void idleTimeout()
    {
        QFETCH(int, delayMs);
        QFETCH(int, chunkDelayMs);
        QFETCH(bool, fails);
        const QByteArray body = patternBody(2000);
        m_panel.setBody(u"/slow.zip"_qs, body);
        TestPanel::Knobs knobs;
        knobs.delayMs = delayMs;
        knobs.chunkDelayMs = chunkDelayMs;
        knobs.chunkSize = 100;
        m_panel.setKnobs(u"/slow.zip"_qs, knobs);
        HttpOptions options;
        // 0 ms switches off the whole-request deadline, so only the idle time-out can end the
        // request.
        options.timeout = 0ms;
        options.idleTimeout = 400ms;
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = orvane::waitForTask(fetchStreamed(url(u"/slow.zip"_qs), options));
        if (fails) {
            // The 400 ms idle time-out appears in the message as 0.4 s.
            QCOMPARE(outcome.error, u"No data received for 0.4 s"_qs);
        } else {
            QCOMPARE(outcome.error, QString());
            QCOMPARE(outcome.body, body);
            QVERIFY(clock.elapsed() > 400); // longer than the idle time-out in all
        }
    }

    // The sink learns the final answer's length before its first chunk: Content-Length, or none for a
    // chunked or decoded body.
    void announcesTheLength_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<qint64>("announced"); // -1: none
        // A plain 300000-byte body announces its Content-Length. The chunked row (5 ms between
        // chunks) and the gzip row announce none. An empty body announces 0 and never calls the
        // sink.
        QTest::newRow("content-length") << 300000 << false << false << qint64(300000);
        QTest::newRow("chunked") << 3000 << true << false << qint64(-1);
        QTest::newRow("gzip") << 300000 << false << true << qint64(-1);
        QTest::newRow("empty") << 0 << false << false << qint64(0);
    }
    void announcesTheLength()
    {
        QFETCH(int, size);
        QFETCH(bool, chunked);
        QFETCH(bool, gzip);
        QFETCH(qint64, announced);
        m_panel.setBody(u"/sized"_qs, QByteArray(size, 'z'));
        TestPanel::Knobs redirect;
        redirect.redirectTo = u"/sized"_qs; // the length of the final answer, not of the redirect
        m_panel.setKnobs(u"/start"_qs, redirect);
        TestPanel::Knobs knobs;
        knobs.chunkDelayMs = chunked ? 5 : 0;
        knobs.gzip = gzip;
        m_panel.setKnobs(u"/sized"_qs, knobs);
        QStringList events;
        HttpOptions options;
        // Records each announcement as text. The sink adds "chunk" only once for a run of chunks,
        // so the order of events is what is checked.
        options.onAnnouncedLength = [&events](std::optional<qint64> length) {
            events << (length ? QString::number(*length) : u"none"_qs);
        };
        qint64 received = 0;
        const auto run = [&]() -> QCoro::Task<void> {
            HttpClient::ChunkSink sink = [&](QByteArrayView chunk) {
                if (events.isEmpty() || events.constLast() != u"chunk")
                    events << u"chunk"_qs;
                received += chunk.size();
                return true;
            };
            QCoro::Task<void> download = HttpClient::getStreamed(url(u"/start"_qs), options, std::move(sink));
            co_await std::move(download);
        };
        orvane::waitForTask(run());
        QCOMPARE(received, qint64(size));
        // E.g. the content-length row expects ["300000", "chunk"], and the empty row expects
        // ["0"].
        QStringList expected{announced >= 0 ? QString::number(announced) : u"none"_qs};
        if (size > 0)
            expected << u"chunk"_qs;
        QCOMPARE(events, expected);
    }

    void sinkStopsTheDownload()
    {
        const QByteArray body = patternBody(12000);
        m_panel.setBody(u"/stream.ts"_qs, body, "video/mp2t");
        TestPanel::Knobs knobs;
        knobs.chunkDelayMs = 20;
        knobs.chunkSize = 1000;
        m_panel.setKnobs(u"/stream.ts"_qs, knobs);
        // stopAfter 2: the sink returns false on the second chunk.
        const Outcome outcome = orvane::waitForTask(fetchStreamed(url(u"/stream.ts"_qs), {}, 2));
        QCOMPARE(outcome.error, QString()); // stopping is not a failure
        QCOMPARE(outcome.chunks.size(), 2);
        // The two chunks must be the first bytes of the body, in order.
        QCOMPARE(outcome.body, body.left(outcome.body.size()));
    }
};

QTEST_GUILESS_MAIN(TstHttpClient)
#include "tst_http_client.moc"
