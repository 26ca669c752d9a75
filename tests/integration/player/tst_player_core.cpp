/*
 * Integration tests for PlayerController on a real MpvEngine with null video and audio outputs.
 * The streams come from TestPanel HTTP servers, whose per-path knobs delay, refuse or chunk
 * answers and which record each request with its User-Agent. Player wraps a PlaybackSession and a
 * controller started on it, optionally with an AppState from AppStateFixture for watch history.
 * initTestCase sets PlayerTuning once (short watchdog and retry pause, no hardware decoding), and
 * init and cleanup save and restore it, so a test's changes never reach the next one. Tests cover
 * live fallback and retries, refused addresses, resume and history, channel and episode switching,
 * track labels, and PlaybackLauncher.
 */
#include "app_database.h"
#include "app_state_fixture.h"
#include "mpv_engine.h"
#include "navigator.h"
#include "playback_launcher.h"
#include "player_controller.h"
#include "secret_sealer.h"
#include "test_media.h"
#include "wait_for.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <clocale>

using namespace orvane;
using namespace Qt::StringLiterals;
using orvane::testing::AppStateFixture;
using orvane::testing::testMedia;
using orvane::testing::TestPanel;

namespace {

// The first two User-Agents: the live fallback tries every address with the first, then every
// address with the second.
const QString kVlc = QString::fromLatin1(PlayerController::kUserAgents[0]);
const QString kSmarters = QString::fromLatin1(PlayerController::kUserAgents[1]);

// A 12-second clip: long enough to resume past the 5-second threshold.
const QByteArray &longClip()
{
    // Built once per process. At 10 frames per second with -g 10 there is a keyframe every second,
    // 12 in all, so resume seeks land close to their target. The clip is MPEG-TS piped from stdout
    // and is empty if ffmpeg fails, which initTestCase checks.
    static const QByteArray clip = [] {
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                   u"testsrc=size=160x120:rate=10:duration=12"_s, u"-c:v"_s, u"libx264"_s,
                                   u"-preset"_s, u"ultrafast"_s, u"-g"_s, u"10"_s, u"-pix_fmt"_s,
                                   u"yuv420p"_s, u"-f"_s, u"mpegts"_s, u"pipe:1"_s});
        ffmpeg.waitForFinished(60000);
        return ffmpeg.readAllStandardOutput();
    }();
    return clip;
}

// The same 12 seconds as an MP4 whose index comes first, as films are served: its length is known from
// the header even where the server cannot seek.
const QByteArray &longFilm()
{
    // +faststart needs a seekable output, so the film goes to a temporary file and is read back;
    // the directory is removed when the lambda returns, after the bytes are read.
    static const QByteArray film = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"film.mp4"_s);
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                   u"testsrc=size=160x120:rate=10:duration=12"_s, u"-c:v"_s, u"libx264"_s,
                                   u"-preset"_s, u"ultrafast"_s, u"-g"_s, u"10"_s, u"-pix_fmt"_s,
                                   u"yuv420p"_s, u"-movflags"_s, u"+faststart"_s, u"-y"_s, path});
        ffmpeg.waitForFinished(60000);
        QFile file(path);
        // An empty array if ffmpeg produced no file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return film;
}

// Creates missing parent folders; true only when every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The controller is declared after the session, so it is destroyed first and never outlives the
// session it points to.
struct Player
{
    std::unique_ptr<PlaybackSession> session;
    std::unique_ptr<PlayerController> controller;

    // The default credentials fill the {username} and {password} markers, as the request paths in
    // the tests show.
    Player(AppState *state, const PlaybackRequest &request, qint64 resumeMs = 0,
           StreamCredentials credentials = {u"someuser"_s, u"s3cretpw"_s})
    {
        session = std::make_unique<PlaybackSession>(request, resumeMs, credentials);
        controller = std::make_unique<PlayerController>();
        controller->setAppState(state);
        controller->setSession(session.get());
        controller->start();
    }
    // Lets tests write p->method() for the controller.
    PlayerController *operator->() const { return controller.get(); }
};

PlaybackRequest liveRequest(const QString &url, int channels = 0)
{
    PlaybackRequest r;
    r.sourceId = u"src"_s;
    r.kind = CatalogKind::live;
    r.itemId = u"1"_s;
    r.title = u"Channel 1"_s;
    r.streamUrl = url;
    // Channel URLs replace the last path segment of `url`: with ".../live/a/b/1.ts" and 3
    // channels, they are .../1.ts, .../2.ts and .../3.ts.
    for (int i = 1; i <= channels; ++i) {
        ChannelItem c;
        c.sourceId = r.sourceId;
        c.streamId = QString::number(i);
        c.name = u"Channel %1"_s.arg(i);
        c.streamUrl = url.section(u'/', 0, -2) + u'/' + QString::number(i) + u".ts"_s;
        r.channels.append(c);
    }
    return r;
}

PlaybackRequest movieRequest(const QString &url)
{
    PlaybackRequest r;
    r.sourceId = u"src"_s;
    r.kind = CatalogKind::movie;
    r.itemId = u"m5"_s;
    r.title = u"Movie"_s;
    r.streamUrl = url;
    return r;
}

// (path, User-Agent) of each stream request, repeats of the same pair folded (libmpv may ask twice).
QList<QPair<QString, QString>> streamRequests(const TestPanel &panel)
{
    QList<QPair<QString, QString>> out;
    for (const auto &r : panel.requests()) {
        const QPair<QString, QString> pair{r.path, r.header(u"user-agent"_s)};
        if (out.isEmpty() || out.last() != pair)
            out.append(pair);
    }
    return out;
}

// History rows belong to a stored source.
void withSource(AppStateFixture &f)
{
    // History rows need a stored source "src", and initialize loads it.
    f.storeSynced(f.m3uSource(u"src"_s, 1), 1, f.clock);
    f.initialize();
}

std::optional<WatchHistoryItem> historyRow(AppDatabase &db, const QString &itemId, CatalogKind kind,
                                           const QString &sourceId)
{
    // Blocks until the database thread answers; an empty optional means no row.
    auto future = db.getWatchHistoryItem(itemId, kind, sourceId);
    future.waitForFinished();
    return future.result();
}

} // namespace

class TstPlayerCore : public QObject
{
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase()
    {
        // libmpv requires LC_NUMERIC to be "C".
        std::setlocale(LC_NUMERIC, "C");
        QVERIFY2(testMedia().error.isEmpty(), qPrintable(testMedia().error));
        QVERIFY(!longClip().isEmpty());
        // Process-wide tuning read by every controller created afterwards.
        PlayerTuning &t = PlayerTuning::current();
        t.engineOptions = {{u"vo"_s, u"null"_s}, {u"ao"_s, u"null"_s}};
        t.configOverrides = {{u"hwdec"_s, u"no"_s}};
        t.watchdogMs = 1500;
        t.retryPauseMs = 50;
    }

    void init() { m_saved = PlayerTuning::current(); }
    void cleanup() { PlayerTuning::current() = m_saved; }

    // Expected addresses for one User-Agent. .ts and .m3u8 swap with each other, keeping the
    // query, fragment and case of the rest. With no extension, .m3u8 and then .ts are added. Other
    // extensions, dotted folders, other schemes and an empty path give only the trimmed URL.
    void candidates_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow(".ts") << u"http://h:8080/live/u/p/1.ts"_s
                             << QStringList{u"http://h:8080/live/u/p/1.ts"_s,
                                            u"http://h:8080/live/u/p/1.m3u8"_s};
        QTest::newRow(".m3u8, query kept")
            << u" https://h/Live/X.M3U8?token=a#f "_s
            << QStringList{u"https://h/Live/X.M3U8?token=a#f"_s, u"https://h/Live/X.ts?token=a#f"_s};
        QTest::newRow("no extension")
            << u"http://u:p@h/live/u/p/7"_s
            << QStringList{u"http://u:p@h/live/u/p/7"_s, u"http://u:p@h/live/u/p/7.m3u8"_s,
                           u"http://u:p@h/live/u/p/7.ts"_s};
        QTest::newRow("other extension") << u"http://h/a.mp4"_s << QStringList{u"http://h/a.mp4"_s};
        QTest::newRow("dot in a folder")
            << u"http://h/v1.2/stream"_s << QStringList{u"http://h/v1.2/stream"_s};
        QTest::newRow("rtmp") << u"rtmp://h/app/s.ts"_s << QStringList{u"rtmp://h/app/s.ts"_s};
        QTest::newRow("empty path") << u"http://h"_s << QStringList{u"http://h"_s};
    }
    void candidates()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, addresses);
        QList<QPair<QString, QString>> expected;
        // The same addresses repeated for each agent in turn.
        for (const QString &agent : {kVlc, kSmarters})
            for (const QString &a : addresses)
                expected.append({a, agent});
        QCOMPARE(PlayerController::buildLiveCandidates(url), expected);
    }

    void liveFallbackWalksEveryCandidateThenShowsTheOverlay()
    {
        AppStateFixture f;
        withSource(f);
        const QString url = f.panel.baseUrl().toString() + u"/live/{username}/{password}/9.m3u8"_s;
        // A .m3u8 URL gives two addresses times two agents, four candidates per pass.
        Player p(f.state.get(), liveRequest(url));
        QSignalSpy focus(p.controller.get(), &PlayerController::focusRequested);
        QVERIFY(QTest::qWaitFor([&] { return p->hasError(); }, 20000));

        QList<QPair<QString, QString>> pass = {{u"/live/someuser/s3cretpw/9.m3u8"_s, kVlc},
                                               {u"/live/someuser/s3cretpw/9.ts"_s, kVlc},
                                               {u"/live/someuser/s3cretpw/9.m3u8"_s, kSmarters},
                                               {u"/live/someuser/s3cretpw/9.ts"_s, kSmarters}};
        // Four passes: the first try plus three retries, each walking every candidate.
        QCOMPARE(streamRequests(f.panel), pass + pass + pass + pass);
        QCOMPARE(p->retryCount(), 3);
        QVERIFY(!p->isBuffering());
        QVERIFY(p->hudVisible());
        QCOMPARE(focus.last().at(0).value<PlayerController::FocusTarget>(),
                 PlayerController::FocusTarget::Retry);
        // The engine's cause only decides that the overlay shows; it never carries the credentials.
        QVERIFY2(!p->error().contains(u"s3cretpw"_s), qPrintable(p->error()));

        // Retry starts over from the first candidate with a fresh count.
        f.panel.clearRequests();
        // Retry clears the error at once and starts again from the first candidate.
        p->retry();
        QVERIFY(!p->hasError());
        QVERIFY(QTest::qWaitFor([&] { return p->hasError(); }, 20000));
        QCOMPARE(streamRequests(f.panel).first(), pass.first());
    }

    void watchdogGivesUpOnAHangingCandidate()
    {
        AppStateFixture f;
        withSource(f);
        // With no retry cycles there is a single pass, and each hanging candidate is given up
        // after 300 ms.
        PlayerTuning::current().watchdogMs = 300;
        PlayerTuning::current().retryCycles = 0;
        TestPanel::Knobs hang;
        hang.delayMs = 20000;
        for (const QString &path : {u"/live/a/b/3.ts"_s, u"/live/a/b/3.m3u8"_s})
            f.panel.setKnobs(path, hang);
        Player p(f.state.get(), liveRequest(f.panel.baseUrl().toString() + u"/live/a/b/3.ts"_s));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(QTest::qWaitFor([&] { return p->hasError(); }, 10000));
        // Four candidates of 300 ms each, with 50 ms of slack: at least 1150 ms.
        QVERIFY(clock.elapsed() >= 4 * 300 - 50);
        QCOMPARE(p->error(), u"timeout"_s);
        // Index 3 is the last candidate, the second agent's .m3u8.
        QCOMPARE(p->candidateIndex(), 3);
        f.panel.stop(); // cut the hanging answers short
    }

    void secondUserAgentPlaysAndResetsTheRetryCount()
    {
        AppStateFixture f;
        withSource(f);
        f.panel.setBody(u"/live/a/b/4.ts"_s, testMedia().ts, "video/mp2t");
        TestPanel::Knobs refuseVlc;
        refuseVlc.status = 403;
        refuseVlc.whenUserAgent = kVlc;
        // Only requests sent with kVlc get 403, so the fallback moves on to the other agent.
        f.panel.setKnobs(u"/live/a/b/4.ts"_s, refuseVlc);
        Player p(f.state.get(), liveRequest(f.panel.baseUrl().toString() + u"/live/a/b/4.ts"_s));
        QSignalSpy firstFrame(p.controller.get(), &PlayerController::firstFrame);
        QVERIFY(firstFrame.wait(10000));
        QVERIFY(QTest::qWaitFor([&] { return !p->isBuffering() && p->position() > 0; }, 10000));
        // Index 2 is the first kSmarters address, the .ts; playing resets the retry count.
        QCOMPARE(p->candidateIndex(), 2);
        QCOMPARE(p->candidates().at(2).second, kSmarters);
        QCOMPARE(p->retryCount(), 0);
        QVERIFY(!p->hasError());
        QVERIFY(p->isLive());
    }

    // A live server that closes the stream after a while: the channel reconnects instead of freezing
    // on its last picture.
    void aLiveStreamThatEndsReconnects()
    {
        TestPanel panel;
        QVERIFY(panel.start());
        panel.setBody(u"/live/a/b/7.ts"_s, testMedia().ts, "video/mp2t"); // 3 seconds, then the end
        // Without an AppState the player still plays; nothing is written to history.
        Player p(nullptr, liveRequest(panel.baseUrl().toString() + u"/live/a/b/7.ts"_s));
        QSignalSpy firstFrame(p.controller.get(), &PlayerController::firstFrame);
        QVERIFY(firstFrame.wait(10000));
        QVERIFY(QTest::qWaitFor([&] { return p->position() > 0 && !p->isBuffering(); }, 10000));
        const qsizetype before = streamRequests(panel).size();
        // A new request after the stream ended shows a reconnect, and a second first frame shows
        // it plays again.
        QVERIFY(QTest::qWaitFor([&] { return streamRequests(panel).size() > before; }, 10000));
        QVERIFY(firstFrame.wait(10000));
        QVERIFY(!p->hasError());
    }

    void refusedAddressesNeverReachTheEngine_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("kind");
        QTest::newRow("file: live") << u"file:///etc/passwd"_s << int(CatalogKind::live);
        QTest::newRow("edl movie") << u"edl://%0%/etc/passwd,0,10"_s << int(CatalogKind::movie);
        QTest::newRow("memory") << u"memory://x"_s << int(CatalogKind::live);
        QTest::newRow("av") << u"av://lavfi:sine"_s << int(CatalogKind::movie);
        QTest::newRow("lavf") << u"lavf://file:/etc/passwd"_s << int(CatalogKind::live);
        QTest::newRow("line break") << u"http://127.0.0.1:1/a.ts\nfile:///etc/passwd"_s
                                    << int(CatalogKind::live);
        // A plain path is refused unless the request has userPickedFile set.
        QTest::newRow("plain path not picked") << u"/etc/passwd"_s << int(CatalogKind::movie);
    }
    // Each address is refused before the engine is started, so no candidate or retry is used.
    void refusedAddressesNeverReachTheEngine()
    {
        QFETCH(QString, url);
        QFETCH(int, kind);
        PlaybackRequest r = movieRequest(url);
        r.kind = static_cast<CatalogKind>(kind);
        Player p(nullptr, r);
        QVERIFY(QTest::qWaitFor([&] { return p->hasError(); }, 5000));
        QVERIFY(!p->isBuffering());
        // Never opened: no file ever started, so no fallback ran either.
        QCOMPARE(p->candidateIndex(), 0);
        QCOMPARE(p->retryCount(), 0);
    }

    void failedEngineSettingsOpenNothing()
    {
        TestPanel panel;
        QVERIFY(panel.start());
        panel.setBody(u"/m.ts"_s, testMedia().ts, "video/mp2t");
        // "abc" is an invalid value for this engine option, so configuration fails before anything
        // is requested.
        PlayerTuning::current().configOverrides.append({u"network-timeout"_s, u"abc"_s});
        Player p(nullptr, movieRequest(panel.baseUrl().toString() + u"/m.ts"_s));
        QVERIFY(QTest::qWaitFor([&] { return p->hasError(); }, 5000));
        QCOMPARE(panel.requests().size(), 0);
    }

    void resumeSeeksOnlyBelowNinetyFivePercent_data()
    {
        QTest::addColumn<qint64>("resumeMs");
        QTest::addColumn<bool>("seeks");
        QTest::newRow("6 s of 12") << qint64(6000) << true;
        // 11400 ms is 95 % of the 12000 ms clip, so it is not resumed.
        QTest::newRow("at 95 %") << qint64(11400) << false;
    }
    void resumeSeeksOnlyBelowNinetyFivePercent()
    {
        QFETCH(qint64, resumeMs);
        QFETCH(bool, seeks);
        TestPanel panel;
        QVERIFY(panel.start());
        panel.setBody(u"/movie/a/b/5.ts"_s, longClip(), "video/mp2t");
        // The third argument is the resume position handed to the session.
        Player p(nullptr, movieRequest(panel.baseUrl().toString() + u"/movie/a/b/5.ts"_s), resumeMs);
        QVERIFY(QTest::qWaitFor([&] { return p->position() > 0 && p->duration() > 0; }, 10000));
        if (seeks) {
            QTRY_VERIFY2_WITH_TIMEOUT(p->position() >= resumeMs, qPrintable(QString::number(p->position())),
                                      10000);
            QCOMPARE(p->transientMessage(), u"Resumed from 00:06"_s);
        } else {
            // Playing on from the start, however slowly the machine plays it, never reaches the resume point.
            QTest::qWait(300);
            QVERIFY2(p->position() < resumeMs - 2000, qPrintable(QString::number(p->position())));
            QVERIFY(p->transientMessage().isEmpty());
        }
    }

    void progressIsStoredInTheMarkerForm()
    {
        AppStateFixture f;
        withSource(f);
        f.panel.setBody(u"/movie/someuser/s3cretpw/5.ts"_s, longClip(), "video/mp2t");
        // The stored URL keeps its markers; the panel path holds the filled-in credentials.
        const QString stored = f.panel.baseUrl().toString() + u"/movie/{username}/{password}/5.ts"_s;
        {
            Player p(f.state.get(), movieRequest(stored));
            QVERIFY(QTest::qWaitFor([&] { return p->position() > 500; }, 10000));
            p->close(); // the final position is written even though the engine goes right after
        }
        std::optional<WatchHistoryItem> row;
        QVERIFY(QTest::qWaitFor(
            [&] {
                row = historyRow(*f.db, u"m5"_s, CatalogKind::movie, u"src"_s);
                return row.has_value();
            },
            5000));
        // History keeps the marker form, not the credentials used on the wire.
        QCOMPARE(row->streamUrl, stored);
        QVERIFY(row->positionMs > 500);
        QVERIFY(row->durationMs >= 11000);
    }

    // A film watched to its end: closing afterwards stores where it ended, not nothing.
    void aFilmThatEndedKeepsItsFinalPosition()
    {
        AppStateFixture f;
        withSource(f);
        f.panel.setBody(u"/movie/a/b/5.ts"_s, longClip(), "video/mp2t");
        Player p(f.state.get(), movieRequest(f.panel.baseUrl().toString() + u"/movie/a/b/5.ts"_s));
        QVERIFY(QTest::qWaitFor([&] { return p->position() > 0 && p->duration() > 0; }, 10000));
        QSignalSpy ended(p.controller->engine(), &media::MpvEngine::endFile);
        // Ten seconds ahead from near the start runs the clip to its end.
        p->seekRelative(10);
        QVERIFY(ended.wait(10000));
        QTRY_VERIFY2(p->position() > 10000, qPrintable(QString::number(p->position())));
        QVERIFY(p->duration() >= 11000);
        p->close();
        std::optional<WatchHistoryItem> row;
        QVERIFY(QTest::qWaitFor(
            [&] {
                row = historyRow(*f.db, u"m5"_s, CatalogKind::movie, u"src"_s);
                return row.has_value();
            },
            5000));
        // The position at the end is kept through close.
        QVERIFY(row->positionMs > 10000);
    }

    // Leaving the page at each wait of a live start: nothing is opened afterwards.
    void leavingAtEachWaitOpensNothingMore_data()
    {
        // Each point is combined with both ways of leaving: close() or destroying the controller.
        QTest::addColumn<int>("point"); // 0 configuration, 1 a hanging address, 2 the retry pause
        QTest::addColumn<bool>("destroy");
        for (bool destroy : {false, true}) {
            const char *how = destroy ? "destroyed" : "closed";
            QTest::addRow("%s during configuration", how) << 0 << destroy;
            QTest::addRow("%s while an address hangs", how) << 1 << destroy;
            QTest::addRow("%s in the retry pause", how) << 2 << destroy;
        }
    }
    void leavingAtEachWaitOpensNothingMore()
    {
        QFETCH(int, point);
        QFETCH(bool, destroy);
        // The watchdog gives up a hanging address after 200 ms, and the 400 ms retry pause is long
        // enough to leave during it.
        PlayerTuning::current().watchdogMs = 200;
        PlayerTuning::current().retryPauseMs = 400;
        TestPanel panel;
        QVERIFY(panel.start());
        TestPanel::Knobs hang;
        hang.delayMs = point == 1 ? 20000 : 0;
        // At point 2, 404 answers fail at once, so the controller soon sits in a retry pause.
        hang.status = point == 2 ? 404 : 200;
        for (const QString &path : {u"/live/a/b/3.ts"_s, u"/live/a/b/3.m3u8"_s})
            panel.setKnobs(path, hang);
        Player p(nullptr, liveRequest(panel.baseUrl().toString() + u"/live/a/b/3.ts"_s));
        if (point == 1)
            QVERIFY(QTest::qWaitFor([&] { return !panel.requests().isEmpty(); }, 5000));
        if (point == 2)
            QVERIFY(QTest::qWaitFor([&] { return p->retryCount() > 0; }, 10000));
        if (destroy)
            p.controller.reset();
        else
            p->close();
        const qsizetype seen = panel.requests().size();
        // A full second with no new requests shows that nothing was left running.
        QTest::qWait(1000);
        QCOMPARE(panel.requests().size(), seen);
        // A closed page has dropped its engine and shows no error; a destroyed one can't be asked.
        if (!destroy)
            QVERIFY(!p->engine() && !p->hasError());
        panel.stop();
    }

    void liveIsNeverWrittenAndSwitchesChannel()
    {
        AppStateFixture f;
        withSource(f);
        for (int i = 1; i <= 3; ++i)
            f.panel.setBody(u"/live/a/b/%1.ts"_s.arg(i), testMedia().ts, "video/mp2t");
        PlaybackRequest r = liveRequest(f.panel.baseUrl().toString() + u"/live/a/b/1.ts"_s, 3);
        // An id missing from the channel list gives index −1.
        r.itemId = u"99"_s; // not in the list
        Player p(f.state.get(), r);
        QCOMPARE(p->channelIndex(), -1);
        QSignalSpy firstFrame(p.controller.get(), &PlayerController::firstFrame);
        QVERIFY(firstFrame.wait(10000));
        // Channel down from "not found" goes to n - 2.
        QVERIFY(p->handleRemoteKey(Qt::Key_ChannelDown, 0, false, true));
        QCOMPARE(p->channelIndex(), 1);
        QCOMPARE(p->title(), u"Channel 2"_s);
        QVERIFY(firstFrame.wait(10000));
        QCOMPARE(streamRequests(f.panel).last(), (QPair<QString, QString>{u"/live/a/b/2.ts"_s, kVlc}));
        p->close();
        QTest::qWait(200);
        // Live playback is never written to watch history.
        QVERIFY(!historyRow(*f.db, u"2"_s, CatalogKind::live, u"src"_s).has_value());
    }

    // Fifty channel changes in a row, every other channel dead: the last one wins, on its first address,
    // and a page closed right after a change opens nothing more.
    void rapidChannelSwitchesEndOnTheLastOne()
    {
        TestPanel panel;
        QVERIFY(panel.start());
        panel.setBody(u"/live/a/b/2.ts"_s, longClip(), "video/mp2t");
        panel.setBody(u"/live/a/b/4.ts"_s, longClip(), "video/mp2t");
        PlaybackRequest r = liveRequest(panel.baseUrl().toString() + u"/live/a/b/2.ts"_s, 4);
        r.itemId = u"2"_s;
        // Channels at indices 0 and 2 point to port 1, where nothing listens, so they fail at
        // once.
        for (int i : {0, 2})
            r.channels[i].streamUrl = u"http://127.0.0.1:1/live/a/b/%1.ts"_s.arg(i + 1);
        Player p(nullptr, r);
        QSignalSpy firstFrame(p.controller.get(), &PlayerController::firstFrame);
        QVERIFY(firstFrame.wait(10000));
        // Ends on 49 % 4 = 1 before the explicit switch to 3. msleep blocks the event loop, so
        // failures and starts pile up between changes.
        for (int i = 0; i < 50; ++i) {
            p->switchToChannel(i % 4);
            if (i % 7 == 0)
                QThread::msleep(100); // let some of the dead ones fail before the next change
        }
        p->switchToChannel(3);
        QVERIFY(firstFrame.wait(10000));
        QTest::qWait(500);
        QCOMPARE(p->channelIndex(), 3);
        // The last channel plays on its first candidate: the failures of earlier channels did not
        // advance its fallback.
        QCOMPARE(p->candidateIndex(), 0);
        QVERIFY2(!p->hasError(), qPrintable(p->error()));
        QCOMPARE(streamRequests(panel).last(), (QPair<QString, QString>{u"/live/a/b/4.ts"_s, kVlc}));

        p->switchToChannel(0); // dead: its fallback would run on
        p->close();
        // Requests made before close are cleared, so any later request would show.
        panel.clearRequests();
        QTest::qWait(1000);
        QCOMPARE(panel.requests().size(), 0);
        QVERIFY(!p->engine());
    }

    // An address that answers with a plain playlist: the engine plays its entry in place of it.
    void aPlaylistAnswerPlaysItsEntry()
    {
        TestPanel panel;
        QVERIFY(panel.start());
        panel.setBody(u"/movie/a/b/6.ts"_s, longClip(), "video/mp2t");
        const QString entry = panel.baseUrl().toString() + u"/movie/a/b/6.ts"_s;
        // A plain M3U answer whose only entry is the clip's address.
        panel.setBody(u"/list.m3u"_s, "#EXTM3U\n#EXTINF:-1,Six\n" + entry.toUtf8() + '\n', "audio/x-mpegurl");
        Player p(nullptr, movieRequest(panel.baseUrl().toString() + u"/list.m3u"_s));
        QVERIFY(QTest::qWaitFor([&] { return p->position() > 0 && p->duration() > 0 && !p->isBuffering(); },
                                10000));
        QVERIFY(!p->hasError());
    }

    // A playlist answer that points at local files or engine-only schemes: none of them is opened.
    void aPlaylistAnswerNeverOpensLocalFiles()
    {
        QTemporaryDir dir;
        QFile local(dir.filePath(u"local.ts"_s));
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write(longClip());
        local.close();
        TestPanel panel;
        QVERIFY(panel.start());
        const QByteArray path = local.fileName().toUtf8();
        // Entries as a bare path, a file: URL, an edl: URL and an av: URL; none may play.
        panel.setBody(u"/list.m3u"_s,
                      "#EXTM3U\n" + path + "\nfile://" + path + "\nedl://" + path + "\nav://lavfi:testsrc\n",
                      "audio/x-mpegurl");
        Player p(nullptr, movieRequest(panel.baseUrl().toString() + u"/list.m3u"_s));
        QTest::qWait(3000);
        // After 3 s nothing has a position or length, so no entry was opened.
        QCOMPARE(p->position(), 0);
        QCOMPARE(p->duration(), 0);
    }

    // Paused, then another channel: the new stream plays (a paused start would also run the live
    // fallback down to the overlay).
    void aSwitchWhilePausedPlaysTheNewStream()
    {
        TestPanel panel;
        QVERIFY(panel.start());
        for (int i = 1; i <= 2; ++i)
            panel.setBody(u"/live/a/b/%1.ts"_s.arg(i), longClip(), "video/mp2t");
        Player p(nullptr, liveRequest(panel.baseUrl().toString() + u"/live/a/b/1.ts"_s, 2));
        QVERIFY(QTest::qWaitFor([&] { return p->position() > 0; }, 10000));
        // Pauses playback before the channel change.
        p->togglePlayPause();
        QVERIFY(QTest::qWaitFor([&] { return !p->isPlaying(); }, 5000));
        QVERIFY(p->handleRemoteKey(Qt::Key_ChannelUp, 0, false, true));
        QCOMPARE(p->channelIndex(), 1);
        // The new channel plays rather than staying paused.
        QVERIFY(QTest::qWaitFor([&] { return p->isPlaying() && p->position() > 0; }, 10000));
    }

    void episodeSwitchSavesTheLeftEpisodeAndKeepsTheSpeed()
    {
        AppStateFixture f;
        withSource(f);
        PlaybackRequest r;
        r.sourceId = u"src"_s;
        r.kind = CatalogKind::series;
        r.seriesId = u"S"_s;
        r.title = u"Series"_s;
        r.posterUrl = u"http://h/poster.jpg"_s;
        for (int i = 1; i <= 2; ++i) {
            f.panel.setBody(u"/series/a/b/%1.ts"_s.arg(i), longClip(), "video/mp2t");
            EpisodeItem e;
            e.id = QString::number(i);
            e.season = 1;
            e.episodeNum = i;
            e.title = i == 1 ? u"Pilot"_s : u"Two"_s;
            e.streamUrl = f.panel.baseUrl().toString() + u"/series/a/b/%1.ts"_s.arg(i);
            r.episodes.append(e);
        }
        // Builds the request for episode index 0 with its poster; the subtitle shows season,
        // episode and title.
        r = PlaybackRequest::forEpisode(r, 0, r.posterUrl);
        QCOMPARE(r.subtitle, u"S01E01 \u00b7 Pilot"_s);
        // The second episode has a saved position: a switch never resumes.
        WatchHistoryItem saved;
        saved.sourceId = u"src"_s;
        saved.kind = CatalogKind::series;
        // Episode items are identified as seriesId_episodeId.
        saved.itemId = u"S_2"_s;
        saved.positionMs = 8000;
        saved.updatedAt = QDateTime::currentDateTime();
        waitForTask(f.state->recordWatchHistory(saved));

        Player p(f.state.get(), r);
        QVERIFY(!p->hasPrevEpisode());
        QVERIFY(p->hasNextEpisode());
        QVERIFY(QTest::qWaitFor([&] { return p->position() > 300; }, 10000));
        p->setRate(1.5);
        // Switching saves episode 1's position and starts episode 2 from the start, ignoring its
        // saved 8000 ms.
        p->switchToEpisode(1);
        QVERIFY(QTest::qWaitFor([&] { return p->currentRequest().itemId == u"S_2"_s; }, 5000));
        QCOMPARE(p->subtitle(), u"S01E02 \u00b7 Two"_s);
        QVERIFY(p->hasPrevEpisode());
        QVERIFY(!p->hasNextEpisode());
        const auto left = historyRow(*f.db, u"S_1"_s, CatalogKind::series, u"src"_s);
        QVERIFY(left && left->positionMs > 300);
        QCOMPARE(left->subtitle.value_or(QString()), u"S01E01 \u00b7 Pilot"_s);
        // The 1.5 speed carries over to the new file.
        QVERIFY(QTest::qWaitFor([&] { return p->position() > 0 && p.controller->engine()->speed() == 1.5; },
                                10000));
        // Below 5000 ms, so the saved 8000 ms was not used.
        QVERIFY(p->position() < 5000);
        QCOMPARE(p->rateLabel(), u"1.5x"_s);
    }

    // A busy UI thread can still hold both the start and the failure of the file an open replaces: that
    // failure must not put the overlay over the episode that plays.
    void theReplacedFileFailureStaysWithIt()
    {
        TestPanel panel;
        QVERIFY(panel.start());
        panel.setBody(u"/series/a/b/2.ts"_s, longClip(), "video/mp2t");
        PlaybackRequest r;
        r.sourceId = u"src"_s;
        r.kind = CatalogKind::series;
        r.seriesId = u"S"_s;
        r.title = u"Series"_s;
        for (int i = 1; i <= 2; ++i) {
            EpisodeItem e;
            e.id = QString::number(i);
            e.season = 1;
            e.episodeNum = i;
            // Nothing listens on port 1: the first episode fails at once.
            e.streamUrl = i == 1 ? u"http://127.0.0.1:1/series/a/b/1.ts"_s
                                 : panel.baseUrl().toString() + u"/series/a/b/2.ts"_s;
            r.episodes.append(e);
        }
        r = PlaybackRequest::forEpisode(r, 0, {});
        Player p(nullptr, r);
        // The first episode fails at once and shows the error overlay; retry then opens it again.
        QVERIFY(QTest::qWaitFor([&] { return p->hasError(); }, 10000));
        p->retry();
        QThread::msleep(1500); // the engine starts and fails the file; no event is handled meanwhile
        p->switchToEpisode(1);
        QSignalSpy firstFrame(p.controller.get(), &PlayerController::firstFrame);
        QVERIFY(firstFrame.wait(10000));
        QTest::qWait(300);
        QVERIFY2(!p->hasError(), qPrintable(p->error()));
    }

    void tracksAndTheirLabels()
    {
        TestPanel panel;
        QVERIFY(panel.start());
        panel.setBody(u"/tracks.mkv"_s, testMedia().tracksMkv, "video/x-matroska");
        Player p(nullptr, movieRequest(panel.baseUrl().toString() + u"/tracks.mkv"_s));
        QVERIFY(QTest::qWaitFor([&] { return p->audioTracks().size() == 2; }, 10000));
        QStringList labels;
        for (const QVariant &t : p->audioTracks())
            labels << t.toMap().value(u"label"_s).toString();
        QCOMPARE(labels, (QStringList{u"English \u00b7 ENG"_s, u"Deutsch \u00b7 DEU"_s}));
        QCOMPARE(p->subtitleTracks().size(), 1);
        // Track ids are strings.
        p->selectAudioTrack(u"2"_s);
        QVERIFY(QTest::qWaitFor([&] { return p->selectedAudioId() == u"2"_s; }, 5000));
        // "no" selects no subtitle track.
        p->selectSubtitleTrack(u"no"_s);
        QVERIFY(QTest::qWaitFor([&] { return p->selectedSubtitleId() == u"no"_s; }, 5000));

        // Without a title or language, the label falls back to Default or Subtitles plus the id;
        // otherwise it is the title and the upper-cased language.
        QCOMPARE(PlayerController::trackLabel({}, {}, u"2"_s, false), u"Default (2)"_s);
        QCOMPARE(PlayerController::trackLabel({}, {}, u"3"_s, true), u"Subtitles (3)"_s);
        QCOMPARE(PlayerController::trackLabel(u"Director's commentary"_s, u"eng"_s, u"1"_s, false),
                 u"Director's commentary \u00b7 ENG"_s);
    }

    // The end of a film is never an error, also on a machine without a sound device (CI, this one): the
    // product's own audio output setting, not ao=null.
    void aFilmEndsQuietlyWithoutASoundDevice()
    {
        // Only video is nulled; audio output follows the controller's own setting.
        PlayerTuning::current().engineOptions = {{u"vo"_s, u"null"_s}};
        QTemporaryDir dir;
        const QString path = dir.filePath(u"film.mp4"_s);
        QVERIFY(writeFile(path, testMedia().tracks)); // 3 s with two audio tracks
        PlaybackRequest r = movieRequest(path);
        // A local path plays only when the user picked the file.
        r.userPickedFile = true;
        Player p(nullptr, r);
        QSignalSpy ended(p.controller->engine(), &media::MpvEngine::endFile);
        QVERIFY(ended.wait(30000));
        // The end is reported as Eof.
        QCOMPARE(ended.first().at(0).toInt(), int(media::MpvEngine::EndReason::Eof));
        QVERIFY(p->position() > 2000);
        QTest::qWait(200);
        QVERIFY2(!p->hasError(), qPrintable(p->error()));
    }

    // A server without HTTP Range: the film cannot seek on the wire but keeps its length, which the
    // history stores and the next start resumes against.
    void aFilmFromAServerWithoutRangeKeepsItsLength()
    {
        AppStateFixture f;
        withSource(f);
        const QString path = u"/movie/a/b/7.mp4"_s;
        f.panel.setBody(path, longFilm(), "video/mp4");
        // Chunked answers carry no length and no Range support, so the engine can't seek on the
        // wire.
        TestPanel::Knobs streamed; // chunked: no length, no Range
        streamed.chunkDelayMs = 1;
        streamed.chunkSize = 256 * 1024;
        f.panel.setKnobs(path, streamed);
        const QString url = f.panel.baseUrl().toString() + path;
        {
            Player p(f.state.get(), movieRequest(url));
            QVERIFY(QTest::qWaitFor([&] { return p->position() > 500 && p->duration() > 0; }, 10000));
            QVERIFY(!p.controller->engine()->seekable()); // the case: the length was dropped for this

            // The length still comes from the MP4 header that comes first in the file.
            QVERIFY2(p->duration() >= 11000, qPrintable(QString::number(p->duration())));
            p->close();
        }
        std::optional<WatchHistoryItem> row;
        QVERIFY(QTest::qWaitFor(
            [&] {
                row = historyRow(*f.db, u"m5"_s, CatalogKind::movie, u"src"_s);
                return row.has_value();
            },
            5000));
        // The stored length lets the next start resume against it.
        QVERIFY(row->durationMs >= 11000);

        // 6000 ms is under 95 % of the stored length, so this start resumes.
        Player again(f.state.get(), movieRequest(url), 6000);
        QVERIFY(QTest::qWaitFor([&] { return !again->transientMessage().isEmpty(); }, 10000));
        QCOMPARE(again->transientMessage(), u"Resumed from 00:06"_s);
    }

    // Closing the window while a film plays: the page's final position is stored before the database
    // closes.
    void quitStoresTheFinalPositionBeforeTheDatabaseCloses()
    {
        AppStateFixture f;
        withSource(f);
        f.panel.setBody(u"/movie/a/b/5.ts"_s, longClip(), "video/mp2t");
        Player p(f.state.get(), movieRequest(f.panel.baseUrl().toString() + u"/movie/a/b/5.ts"_s));
        QVERIFY(QTest::qWaitFor([&] { return p->position() > 1000; }, 10000));
        const qint64 watched = p->position();
        // What closing the window runs, in its order.
        PlayerController::closeAll();
        f.db->close();
        QVERIFY(p->engine() == nullptr);

        // A fresh connection to the same file and key reads what was written.
        AppDatabase reopened(f.dir.filePath(u"orvane_player.db"_s),
                             std::make_shared<SecretSealer>(f.dir.filePath(u"key"_s)));
        const auto row = historyRow(reopened, u"m5"_s, CatalogKind::movie, u"src"_s);
        QVERIFY(row.has_value());
        QVERIFY(row->positionMs >= watched);
    }

    // No render context for the engine (libmpv refused it): the overlay, not an endless spinner, also
    // after Retry.
    void noVideoOutputShowsTheOverlay()
    {
        // vo=libmpv needs a render context that never comes here, so playback stays buffering
        // until the failure is reported.
        PlayerTuning::current().engineOptions = {{u"vo"_s, u"libmpv"_s}, {u"ao"_s, u"null"_s}};
        Player p(nullptr, movieRequest(u"http://127.0.0.1:9/movie/a/b/1.ts"_s));
        QVERIFY(p->isBuffering());
        QVERIFY(!p->hasError());
        // Reporting the output failure turns the spinner into the error overlay.
        p->setVideoOutputFailed(true);
        QVERIFY(p->hasError());
        QVERIFY(!p->isBuffering());
        // The output is still missing, so retry keeps the overlay.
        p->retry();
        QVERIFY(p->hasError());
    }

    // Entries of a playlist the user picked from disk may be local files, named by absolute path, as a
    // "file:" address or relative to the playlist; the same entries from a downloaded playlist are refused.
    void localEntriesOpenOnlyFromAPlaylistPickedFromDisk_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("picked");
        for (const bool picked : {true, false}) {
            const char *origin = picked ? "picked" : "downloaded";
            QTest::addRow("%s, absolute path", origin) << u"absolute"_s << picked;
            QTest::addRow("%s, file: address", origin) << u"file"_s << picked;
            QTest::addRow("%s, relative path", origin) << u"relative"_s << picked;
        }
    }
    void localEntriesOpenOnlyFromAPlaylistPickedFromDisk()
    {
        QFETCH(QString, form);
        QFETCH(bool, picked);
        AppStateFixture f;
        // The space in the file name checks that the path survives both URL and path forms.
        const QString clip = f.dir.filePath(u"media/clip one.ts"_s);
        QVERIFY(writeFile(clip, longClip()));
        MediaSource source = f.m3uSource(u"src"_s, 1);
        // A picked source is a local M3U file in the fixture directory, so the relative entry
        // resolves to media/clip one.ts beside it.
        if (picked) {
            source.type = SourceType::m3uFile;
            source.m3uUrl.reset();
            source.filePath = f.dir.filePath(u"list.m3u"_s);
        }
        f.storeSynced(source, 1, f.clock);
        f.initialize();
        const QString entry = form == u"absolute"_s ? clip
                              : form == u"file"_s   ? QUrl::fromLocalFile(clip).toString()
                                                    : u"media/clip one.ts"_s;
        PlaybackRequest r = movieRequest(entry);
        // Sets userPickedFile only when the request's source was picked from disk.
        PlaybackLauncher::allowPickedPlaylistFiles(*f.state, r);
        QCOMPARE(r.userPickedFile, picked);
        Player p(f.state.get(), r);
        if (picked) {
            QVERIFY(QTest::qWaitFor([&] { return p->position() > 0 || p->hasError(); }, 10000));
            QVERIFY2(!p->hasError(), qPrintable(p->error()));
        } else {
            QVERIFY(QTest::qWaitFor([&] { return p->hasError(); }, 10000));
            QCOMPARE(p->position(), 0);
        }
    }

    void launcherStartPosition_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<bool>("autoResume");
        QTest::addColumn<qint64>("expected");
        // A stored position resumes only above 5000 ms (5001 does, 5000 starts at 0), only with
        // auto-resume on, and never for live.
        QTest::newRow("5001 ms") << int(CatalogKind::movie) << qint64(5001) << true << qint64(5001);
        QTest::newRow("5000 ms") << int(CatalogKind::movie) << qint64(5000) << true << qint64(0);
        QTest::newRow("auto-resume off") << int(CatalogKind::movie) << qint64(600000) << false << qint64(0);
        QTest::newRow("live never") << int(CatalogKind::live) << qint64(600000) << true << qint64(0);
    }
    void launcherStartPosition()
    {
        QFETCH(int, kind);
        QFETCH(qint64, stored);
        QFETCH(bool, autoResume);
        QFETCH(qint64, expected);
        AppStateFixture f;
        withSource(f);
        waitForTask(f.state->setAutoResume(autoResume));
        WatchHistoryItem row;
        row.sourceId = u"src"_s;
        row.kind = static_cast<CatalogKind>(kind);
        row.itemId = u"x"_s;
        row.positionMs = stored;
        row.updatedAt = QDateTime::currentDateTime();
        waitForTask(f.state->recordWatchHistory(row));
        PlaybackRequest r = movieRequest(u"http://h/x.ts"_s);
        r.kind = row.kind;
        r.itemId = u"x"_s;
        QCOMPARE(waitForTask(PlaybackLauncher::startPosition(*f.state, r)), expected);
    }

    void launcherOpensNothingForAClosedScreen()
    {
        AppStateFixture f;
        withSource(f);
        QSignalSpy pushes(Navigator::instance(), &Navigator::pushRequested);
        // Closed while the history is read. The read can finish before open() returns (the database
        // thread was quicker); such a try shows nothing and is repeated.
        bool closedDuringLookup = false;
        // Up to 200 tries to catch the screen being deleted while the history read is still
        // pending; a try whose read already finished proves nothing and is repeated.
        for (int attempt = 0; attempt < 200 && !closedDuringLookup; ++attempt) {
            auto *screen = new QObject;
            auto task = PlaybackLauncher::open(screen, movieRequest(u"http://h/x.ts"_s), f.state.get());
            closedDuringLookup = !task.isReady();
            delete screen;
            // The task is awaited even after the screen is gone, so it finishes before the next
            // try.
            waitForTask(std::move(task));
            if (closedDuringLookup)
                QCOMPARE(pushes.size(), 0);
            pushes.clear();
        }
        QVERIFY(closedDuringLookup);

        // A live screen still shown opens the page at once (no lookup), with the credentials of its source.
        QObject shown;
        PlaybackRequest live = liveRequest(u"http://h/live/{username}/{password}/1.ts"_s);
        bool finished = false;
        // QCoro::connect runs the lambda when the task completes, with `shown` as its context
        // object.
        QCoro::connect(PlaybackLauncher::open(&shown, live, f.state.get()), &shown, [&] { finished = true; });
        QVERIFY(QTest::qWaitFor([&] { return pushes.size() == 1; }, 5000));
        // The pushed page's properties carry the session as a QObject under "session".
        QPointer<PlaybackSession> session = qobject_cast<PlaybackSession *>(
            pushes.first().at(1).toMap().value(u"session"_s).value<QObject *>());
        QVERIFY(session);
        // The URL keeps its markers; they are filled in only when the stream is opened.
        QCOMPARE(session->request.streamUrl, live.streamUrl); // the stored form; completed only when opened
        QCOMPARE(session->resumePositionMs, 0);
        // No window took the page here, so the launcher is done at once and frees the session.
        QVERIFY(QTest::qWaitFor([&] { return finished && !session; }, 5000));
    }

    void playArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("kind");
        // Network stream schemes are accepted as live; a film extension or a local file that
        // exists makes a movie request.
        QTest::newRow("live address") << u"--play=http://h/live/u/p/1.ts"_s << true << int(CatalogKind::live);
        QTest::newRow("film address") << u"--play=https://h/movie/a.MP4"_s << true << int(CatalogKind::movie);
        QTest::newRow("rtsp") << u"--play=rtsp://10.0.0.1/cam"_s << true << int(CatalogKind::live);
        QTest::newRow("multicast") << u"--play=udp://@239.0.0.1:1234"_s << true << int(CatalogKind::live);
        QTest::newRow("srt") << u"--play=srt://10.0.0.1:9000"_s << true << int(CatalogKind::live);
        QTest::newRow("local file") << u"--play="_s + QCoreApplication::applicationFilePath() << true
                                    << int(CatalogKind::movie);
        // A file: URL, a missing path and an edl: URL are refused with an error text.
        QTest::newRow("file: scheme") << u"--play=file:///etc/passwd"_s << false << 0;
        QTest::newRow("missing file") << u"--play=/no/such/file.ts"_s << false << 0;
        QTest::newRow("edl") << u"--play=edl://%0%/etc/passwd,0,10"_s << false << 0;
    }
    void playArgument()
    {
        QFETCH(QString, argument);
        QFETCH(bool, accepted);
        QFETCH(int, kind);
        QString error;
        const auto request = PlaybackLauncher::requestFromArguments({u"orvane_player"_s, argument}, &error);
        QCOMPARE(request.has_value(), accepted);
        QCOMPARE(error.isEmpty(), accepted);
        if (request)
            QCOMPARE(int(request->kind), kind);
        // Without a --play argument there is no request.
        QVERIFY(!PlaybackLauncher::requestFromArguments({u"orvane_player"_s}, &error).has_value());
    }

  private:
    // The tuning saved by init and restored by cleanup.
    PlayerTuning m_saved;
};

// Runs with a QCoreApplication; the engine's video output is null, so no GUI is needed.
QTEST_GUILESS_MAIN(TstPlayerCore)
#include "tst_player_core.moc"
