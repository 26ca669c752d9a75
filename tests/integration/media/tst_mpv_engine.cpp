/*
 * Integration tests for MpvEngine that run a headless libmpv against the local TestPanel HTTP
 * server. The static allow-list and redaction checks are table-driven and need no engine. The
 * other tests open panel addresses, then watch the engine's signals with QSignalSpy and poll its
 * observed properties with QTRY until they settle. The panel and a scratch file are shared by
 * every test: initTestCase starts the panel and creates the file once. Each test sets its own
 * bodies or knobs on the panel and clears the logged requests before it starts.
 */
#include "app_error.h"
#include "mpv_engine.h"
#include "test_media.h"
#include "test_panel.h"
#include "wait_for.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <memory>

using orvane::AppError;
using orvane::media::MpvEngine;
using orvane::media::MpvTrack;
using orvane::testing::serveHls;
using orvane::testing::testHls;
using orvane::testing::testMedia;
using orvane::testing::TestPanel;

namespace {

// Options given to every engine here: null video and audio output and no hardware decoding, so
// playback needs no display, sound device or GPU.
const QList<QPair<QString, QString>> kHeadless = {{QStringLiteral("vo"), QStringLiteral("null")},
                                                  {QStringLiteral("ao"), QStringLiteral("null")},
                                                  {QStringLiteral("hwdec"), QStringLiteral("no")}};

// Credentials sit in the path, as in real stream addresses.
const QString kStreamPath = QStringLiteral("/live/someuser/s3cretpw/1.ts");

} // namespace

class TstMpvEngine : public QObject
{
    Q_OBJECT

  private:
    TestPanel m_panel;
    QTemporaryDir m_dir;
    QString m_localFile;

    // The base URL string and the path are joined as they are, so the path must begin with "/".
    // For example, kStreamPath becomes the panel's base followed by /live/someuser/s3cretpw/1.ts.
    QString url(const QString &path) const { return m_panel.baseUrl().toString() + path; }

  private Q_SLOTS:
    void initTestCase()
    {
        // The locale must be set before any MpvEngine is built, so it is set here ahead of every
        // test.
        std::setlocale(LC_NUMERIC, "C"); // libmpv refuses to start otherwise
        QVERIFY(m_panel.start());
        QVERIFY(m_dir.isValid());
        // This file is created once and used by several allowList rows. Those rows check that a
        // local path passes only when it is picked, absolute, existing and a regular file.
        m_localFile = m_dir.filePath(QStringLiteral("picked.ts"));
        QFile file(m_localFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The picked-local-file row needs the file to exist. Its "missing" variant appends ".gone"
        // to the same path.
        file.write("x");
    }

    // Columns: the candidate address, whether the caller marks it as a user-picked local file, and
    // the expected verdict. Network rows pass with picked false. Of the picked rows, only the
    // existing absolute file path is allowed.
    void allowList_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("picked");
        QTest::addColumn<bool>("allowed");
        const QString picked = m_localFile;
        QTest::newRow("http") << "http://host:8080/live/u/p/1.ts" << false << true;
        QTest::newRow("https upper-case scheme") << "HTTPS://host/a.m3u8" << false << true;
        QTest::newRow("rtmp") << "rtmp://host/app/stream" << false << true;
        QTest::newRow("rtsp") << "rtsp://10.0.0.1:554/cam" << false << true;
        QTest::newRow("udp multicast") << "udp://@239.0.0.1:1234" << false << true;
        QTest::newRow("rtp multicast") << "rtp://@239.1.1.1:5004" << false << true;
        QTest::newRow("rtmps") << "rtmps://host/app/stream" << false << true;
        QTest::newRow("rtsps") << "rtsps://10.0.0.1/cam" << false << true;
        QTest::newRow("srt") << "srt://10.0.0.1:9000?mode=caller" << false << true;
        QTest::newRow("mms") << "mms://host/stream" << false << true;
        QTest::newRow("mmsh") << "mmsh://host/stream" << false << true;
        QTest::newRow("udp without host") << "udp://:1234" << false << false;
        QTest::newRow("tcp") << "tcp://host:1234" << false << false;
        // Protocol prefixes that can chain or wrap other sources (concat, edl, memory, av, lavf)
        // are refused, even when an http address is embedded in them.
        QTest::newRow("concat") << "concat:http://h/a.ts|file:/etc/passwd" << false << false;
        QTest::newRow("no host") << "http:///path" << false << false;
        QTest::newRow("file scheme") << "file:///etc/passwd" << true << false;
        QTest::newRow("edl") << "edl://%0%/etc/passwd,0,10" << false << false;
        QTest::newRow("memory") << "memory://secret" << false << false;
        QTest::newRow("av") << "av://lavfi:sine" << false << false;
        QTest::newRow("lavf") << "lavf://file:/etc/passwd" << false << false;
        QTest::newRow("ftp") << "ftp://host/a.ts" << false << false;
        QTest::newRow("bare scheme") << "http:host/a.ts" << false << false;
        // A control character anywhere refuses the address: an embedded LF, a trailing CR or a
        // trailing NUL.
        QTest::newRow("LF") << "http://host/a.ts\nfile:///etc/passwd" << false << false;
        QTest::newRow("CR") << "http://host/a.ts\r" << false << false;
        QTest::newRow("NUL") << QStringLiteral("http://host/a.ts") + QChar(0) << false << false;
        QTest::newRow("empty") << "" << true << false;
        QTest::newRow("picked local file") << picked << true << true;
        QTest::newRow("local file not picked") << picked << false << false;
        QTest::newRow("picked file missing") << picked + QStringLiteral(".gone") << true << false;
        QTest::newRow("picked folder") << m_dir.path() << true << false;
        QTest::newRow("picked relative path") << "picked.ts" << true << false;
        QTest::newRow("picked file with scheme") << "file://" + picked << true << false;
    }

    void allowList()
    {
        QFETCH(QString, url);
        QFETCH(bool, picked);
        QFETCH(bool, allowed);
        // isAllowedStreamUrl is static, so no engine or panel is involved in this check.
        QCOMPARE(MpvEngine::isAllowedStreamUrl(url, picked), allowed);
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("http") << "stream/error: Failed to open http://h:1/live/u/p/1.ts"
                              << "stream/error: Failed to open <address>";
        QTest::newRow("quoted tcp") << "tcp: Connection to 'tcp://127.0.0.1:1' failed"
                                    << "tcp: Connection to '<address>' failed";
        QTest::newRow("two") << "rtmp://a/b then HTTPS://c/d?x=1"
                             << "<address> then <address>";
        QTest::newRow("no address") << "http: HTTP error 404 Not Found"
                                    << "http: HTTP error 404 Not Found";
    }

    void redaction()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MpvEngine::redactAddresses(text), expected);
    }

    // Each refused open must throw AppError before anything goes on the network. The third call
    // has an allowed address but a User-Agent containing CR LF, and that alone gets it refused.
    // The 200 ms wait gives any stray request time to reach the panel, so an empty request log
    // shows none was sent.
    void refusedAddressNeverReachesThePlayer()
    {
        MpvEngine engine(kHeadless);
        QVERIFY(engine.isValid());
        m_panel.clearRequests();
        QVERIFY_THROWS_EXCEPTION(AppError, engine.open(url(QStringLiteral("/a.ts")) + "\n", QString()));
        QVERIFY_THROWS_EXCEPTION(AppError, engine.open(QStringLiteral("edl://x"), QString()));
        QVERIFY_THROWS_EXCEPTION(AppError, engine.open(url(kStreamPath), QStringLiteral("UA\r\nX-Evil: 1")));
        QTest::qWait(200);
        QVERIFY(m_panel.requests().isEmpty());
    }

    void playsTransportStreamWithItsUserAgent()
    {
        const auto &media = testMedia();
        QVERIFY2(media.error.isEmpty(), qPrintable(media.error));
        m_panel.setBody(kStreamPath, media.ts, "video/mp2t");
        m_panel.clearRequests();

        MpvEngine engine(kHeadless);
        QSignalSpy loaded(&engine, &MpvEngine::fileLoaded);
        QSignalSpy restarted(&engine, &MpvEngine::playbackRestarted);
        engine.open(url(kStreamPath), QStringLiteral("OrvaneTest/1.0 (probe)"));
        // playbackRestarted must fire exactly once within 10 s. By then fileLoaded has fired once.
        QTRY_COMPARE_WITH_TIMEOUT(restarted.count(), 1, 10000);
        QCOMPARE(loaded.count(), 1);
        QTRY_VERIFY(engine.seekable());
        QTRY_VERIFY(engine.duration().has_value());
        // The test transport stream is about 3 s long, and 0.5 s of slack is allowed.
        QVERIFY(qAbs(*engine.duration() - 3.0) < 0.5);
        QTRY_VERIFY(engine.timePos().value_or(0) > 0);
        QVERIFY(engine.lastError().isEmpty());

        // Every request the panel logged for the stream path must carry the User-Agent that was
        // passed to open.
        const auto requests = m_panel.requestsTo(kStreamPath);
        QVERIFY(!requests.isEmpty());
        for (const auto &request : requests)
            QCOMPARE(request.header(QStringLiteral("user-agent")), QStringLiteral("OrvaneTest/1.0 (probe)"));

        // Writes after start-up: pause and speed come back through the observed properties.
        engine.setPaused(true);
        engine.setSpeed(1.5);
        QTRY_VERIFY(engine.paused());
        QTRY_COMPARE(engine.speed(), 1.5);
        // setProperty returns a task that resolves to 0 on success and to a negative code on
        // failure. A malformed value ("abc") for a known property fails, and so does an unknown
        // property.
        QCOMPARE(
            orvane::waitForTask(engine.setProperty(QStringLiteral("network-timeout"), QStringLiteral("15"))),
            0);
        QVERIFY(orvane::waitForTask(
                    engine.setProperty(QStringLiteral("network-timeout"), QStringLiteral("abc"))) < 0);
        QVERIFY(orvane::waitForTask(
                    engine.setProperty(QStringLiteral("no-such-property"), QStringLiteral("1"))) < 0);

        // Several writes in flight, with unawaited ones between them: each task gets its own answer.
        int results[3] = {1, 1, 1};
        // Each slot starts at 1. A task that never stores its answer therefore fails both the "==
        // 0" and the "< 0" checks.
        auto run = [&](int slot, QString name, QString value) -> QCoro::Task<void> {
            results[slot] = co_await engine.setProperty(name, value);
        };
        // Three writes are in flight at once, with unawaited speed and pause writes between them.
        // The expected 0, negative, 0 pattern shows that each reply reaches the task that sent it.
        auto a = run(0, QStringLiteral("cache"), QStringLiteral("yes"));
        engine.setSpeed(1.25);
        auto b = run(1, QStringLiteral("no-such-property"), QStringLiteral("1"));
        engine.setPaused(false);
        auto c = run(2, QStringLiteral("demuxer-readahead-secs"), QStringLiteral("5"));
        orvane::waitForTask(std::move(a));
        orvane::waitForTask(std::move(b));
        orvane::waitForTask(std::move(c));
        QCOMPARE(results[0], 0);
        QVERIFY(results[1] < 0);
        QCOMPARE(results[2], 0);
    }

    // The engine is destroyed while one property write is still awaited. The coroutine must resume
    // during reset() itself with a negative result, so finished is true at once with no event-loop
    // turn. The result starts at 1 so that a missing answer fails the check.
    void pendingWriteEndsWhenTheEngineGoes()
    {
        auto engine = std::make_unique<MpvEngine>(kHeadless);
        int result = 1;
        bool finished = false;
        auto run = [&]() -> QCoro::Task<void> {
            result = co_await engine->setProperty(QStringLiteral("cache"), QStringLiteral("yes"));
            finished = true;
        };
        auto task = run();
        engine.reset();
        QVERIFY(finished);
        QVERIFY(result < 0);
    }

    void missingStreamEndsWithRedactedError()
    {
        MpvEngine engine(kHeadless);
        QSignalSpy ended(&engine, &MpvEngine::endFile);
        QSignalSpy loaded(&engine, &MpvEngine::fileLoaded);
        const QString missing = QStringLiteral("/live/someuser/s3cretpw/404.ts");
        TestPanel::Knobs knobs;
        knobs.status = 404;
        m_panel.setKnobs(missing, knobs);
        // The panel answers 404 for this path. The engine must end the file with an error reason
        // and code, and must never emit fileLoaded.
        engine.open(url(missing), QStringLiteral("OrvaneTest/1.0"));
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QCOMPARE(ended.at(0).at(0).toInt(), int(MpvEngine::EndReason::Error));
        QCOMPARE(ended.at(0).at(1).toInt(), -13); // MPV_ERROR_LOADING_FAILED
        QCOMPARE(loaded.count(), 0);
        const QString error = engine.lastError();
        QVERIFY(!error.isEmpty());
        // lastError keeps the useful status but none of the host, user, password or scheme from
        // the address.
        QVERIFY2(error.contains(QStringLiteral("404")), qPrintable(error));
        for (const char *secret : {"127.0.0.1", "someuser", "s3cretpw", "http://"})
            QVERIFY2(!error.contains(QLatin1String(secret)), qPrintable(error));
        // Removes the 404 knob, so later tests see the panel's normal answers.
        m_panel.clearKnobs();
    }

    void hlsOnDemandSeeksAndLiveWindowDoesNot_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("on demand") << false;
        QTest::newRow("live window") << true;
    }

    // The on-demand playlist must become seekable with a duration of about 3 s. The live playlist
    // must play but stay unseekable.
    void hlsOnDemandSeeksAndLiveWindowDoesNot()
    {
        QFETCH(bool, live);
        const auto &hls = testHls();
        QVERIFY2(hls.error.isEmpty(), qPrintable(hls.error));
        QVERIFY(hls.segments.size() >= 3); // 3 s cut at every key frame
        const QString prefix = live ? QStringLiteral("/hls/live") : QStringLiteral("/hls/vod");
        const QString playlist = serveHls(m_panel, prefix, live);
        QCOMPARE(playlist, prefix + QStringLiteral("/index.m3u8"));
        m_panel.clearRequests();

        MpvEngine engine(kHeadless);
        QSignalSpy restarted(&engine, &MpvEngine::playbackRestarted);
        engine.open(url(playlist), QStringLiteral("OrvaneTest/1.0"));
        QTRY_COMPARE_WITH_TIMEOUT(restarted.count(), 1, 10000);
        QTRY_VERIFY(engine.timePos().value_or(0) > 0);
        if (live) {
            // Give a late seekable report its chance before checking it never came.
            QTest::qWait(300);
            QVERIFY(!engine.seekable());
        } else {
            QTRY_VERIFY(engine.seekable());
            QTRY_VERIFY(engine.duration().has_value());
            QVERIFY2(qAbs(*engine.duration() - 3.0) < 0.5, qPrintable(QString::number(*engine.duration())));
        }
        // The per-file User-Agent reaches the segments as well as the playlist.
        const auto segment = m_panel.requestsTo(prefix + u'/' + hls.segments.first().first);
        // At least one request for the first segment must have reached the panel.
        QVERIFY(!segment.isEmpty());
        QCOMPARE(segment.first().header(QStringLiteral("user-agent")), QStringLiteral("OrvaneTest/1.0"));
    }

    void reportsAudioAndSubtitleTracks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withTitles");
        QTest::newRow("mp4") << "/movie/u/p/7.mp4" << false;
        QTest::newRow("mkv") << "/movie/u/p/8.mkv" << true;
    }

    void reportsAudioAndSubtitleTracks()
    {
        QFETCH(QString, path);
        QFETCH(bool, withTitles);
        const auto &media = testMedia();
        QVERIFY2(media.error.isEmpty(), qPrintable(media.error));
        // The .mkv row gets the Matroska body and the .mp4 row the other body. Both are expected
        // to hold two audio tracks (eng, deu) and one eng subtitle, and only the mkv one has
        // titles.
        m_panel.setBody(path, path.endsWith(QLatin1String(".mkv")) ? media.tracksMkv : media.tracks);
        MpvEngine engine(kHeadless);
        QSignalSpy loaded(&engine, &MpvEngine::fileLoaded);
        engine.open(url(path), QString());
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
        QTRY_VERIFY(!engine.tracks().isEmpty());

        QList<MpvTrack> audio;
        QList<MpvTrack> subs;
        // Tracks are sorted by their type string. Types other than "audio" and "sub" are ignored,
        // so video tracks do not affect the counts.
        for (const auto &t : engine.tracks()) {
            if (t.type == QLatin1String("audio"))
                audio.append(t);
            else if (t.type == QLatin1String("sub"))
                subs.append(t);
        }
        QCOMPARE(audio.size(), 2);
        QCOMPARE(audio[0].lang, QStringLiteral("eng"));
        QCOMPARE(audio[1].lang, QStringLiteral("deu"));
        if (withTitles) {
            QCOMPARE(audio[0].title, QStringLiteral("English"));
            QCOMPARE(audio[1].title, QStringLiteral("Deutsch"));
        }
        QCOMPARE(subs.size(), 1);
        QCOMPARE(subs[0].lang, QStringLiteral("eng"));

        // Choosing the second audio id must be read back as that id. Setting the subtitle track to
        // -1 must be read back as no subtitle at all.
        engine.setAudioTrack(audio[1].id);
        QTRY_COMPARE(engine.audioTrack(), std::optional<qint64>(audio[1].id));
        engine.setSubtitleTrack(-1);
        QTRY_VERIFY(!engine.subtitleTrack().has_value());
    }

    void destroyedWhileLoading()
    {
        const auto &media = testMedia();
        QVERIFY2(media.error.isEmpty(), qPrintable(media.error));
        const QString slow = QStringLiteral("/live/u/p/slow.ts");
        m_panel.setBody(slow, media.ts, "video/mp2t");
        TestPanel::Knobs knobs;
        // A 600 000 ms server delay keeps the request pending for the whole first block.
        knobs.delayMs = 600000;
        m_panel.setKnobs(slow, knobs);

        // The request is pending at the server.
        {
            auto engine = std::make_unique<MpvEngine>(kHeadless);
            engine->open(url(slow), QString());
            QTRY_VERIFY(!m_panel.requestsTo(slow).isEmpty());
            QElapsedTimer timer;
            timer.start();
            // Destroying the engine must not wait for the pending response. It must return well
            // under the 300 s bound, while the core is stopped separately within 60 s.
            engine.reset();
            QVERIFY2(timer.elapsed() < 300000, "destruction waited for the server");
            // The core stops on a thread of its own, and does stop.
            QVERIFY(MpvEngine::waitForStoppedCores(60000));
        }
        // With the knobs cleared, the slow path now answers at once, so fileLoaded can fire for
        // the second engine.
        m_panel.clearKnobs();

        // Deleted from a slot of its own signal while more events wait in the queue.
        auto *engine = new MpvEngine(kHeadless);
        QPointer<MpvEngine> watch(engine);
        // The lambda captures the pointer by reference, so it can delete the engine and null the
        // pointer from inside the engine's own signal. The QPointer shows the deletion happened.
        // The 100 ms wait then lets any queued events run against the deleted object.
        connect(engine, &MpvEngine::fileLoaded, this, [&engine] {
            delete engine;
            engine = nullptr;
        });
        engine->open(url(slow), QString());
        QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 10000);
        QTest::qWait(100);
    }
};

// Runs the tests under QCoreApplication, since a headless engine needs no GUI.
QTEST_GUILESS_MAIN(TstMpvEngine)
#include "tst_mpv_engine.moc"
