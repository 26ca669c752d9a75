/*
 * Integration tests for guide sync. Each test serves an XMLTV body from a local TestPanel, runs
 * EpgSyncService::sync against a fresh AppDatabase in a temporary directory, and then checks the
 * returned count, the stored programmes, the requests the panel saw, or the failure text. init
 * rebuilds the database, clears the panel's knobs and request log, restores the global NetTimings
 * and saves both sources before any test writes a guide. Generated guides sit around the present
 * moment, and the sync/syncError helpers turn the coroutine's result or AppError into a count or a
 * message.
 */
#include "app_database.h"
#include "app_error.h"
#include "epg_sync_service.h"
#include "net_timings.h"
#include "secret_sealer.h"
#include "test_panel.h"
#include "wait_for.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace orvane;
using orvane::testing::TestPanel;

namespace {

// Milliseconds in one hour, used both to floor the present to the hour and to step from one
// programme to the next.
constexpr qint64 kHour = 3'600'000;
constexpr int kChannels = 3;
constexpr int kPerChannel = 10; // hourly programmes from 2 h ago: all inside the window

// Formats an epoch time as an XMLTV stamp in UTC with an explicit zero offset; for example, epoch
// 0 gives "19700101000000 +0000".
QByteArray stamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(u"yyyyMMddHHmmss"_qs).toLatin1() + " +0000";
}

// A small guide around the present; titles carry the tag so a test can tell two guides apart.
QByteArray guideAroundNow(const QByteArray &tag)
{
    // Floors the present to the hour and steps back two hours. At 14:35 this gives 12:00, so ten
    // hourly programmes cover 12:00 to 22:00 and the present falls in the third one.
    const qint64 base = QDateTime::currentMSecsSinceEpoch() / kHour * kHour - 2 * kHour;
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int c = 0; c < kChannels; ++c) {
        for (int i = 0; i < kPerChannel; ++i) {
            // The channel attribute is written as " Ch0 ", with spaces and a capital letter, but
            // the tests expect the stored channelId "ch0". The padding and case therefore exercise
            // the id normalization on every sync.
            xml += "<programme start=\"" + stamp(base + i * kHour) + "\" stop=\"" +
                   stamp(base + (i + 1) * kHour) + "\" channel=\" Ch" + QByteArray::number(c) +
                   " \"><title>" + tag + " " + QByteArray::number(i) + "</title><desc>About " + tag +
                   "</desc></programme>\n";
        }
    }
    return xml + "</tv>\n";
}

// These are the stored ids "ch0" to "ch2" that the generated guide maps to; stored() queries them
// and concatenates the result in this order.
QStringList channelIds()
{
    QStringList ids;
    for (int c = 0; c < kChannels; ++c)
        ids << u"ch"_qs + QString::number(c);
    return ids;
}

} // namespace

class TstEpgSync : public QObject
{
    Q_OBJECT

  private:
    // Started once in initTestCase and shared by all tests; its knobs and request log are cleared
    // in init.
    TestPanel m_panel;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDatabase> m_db;

    // The default password holds a space and an ampersand, so the query check in the first test
    // proves it travels URL-encoded and arrives whole.
    MediaSource xtream(const QString &password = u"p w&d"_qs) const
    {
        MediaSource s;
        s.id = u"x1"_qs;
        s.name = u"Panel"_qs;
        s.type = SourceType::xtream;
        s.createdAt = QDateTime::currentDateTime();
        s.serverUrl = m_panel.baseUrl().toString() + u"/"_qs;
        s.username = u"user"_qs;
        s.password = password;
        return s;
    }

    // Built with an empty epgUrl when init saves it; tests pass the guide address they need.
    MediaSource m3u(const QString &epgUrl) const
    {
        MediaSource s;
        s.id = u"m1"_qs;
        s.name = u"List"_qs;
        s.type = SourceType::m3uUrl;
        s.createdAt = QDateTime::currentDateTime();
        s.m3uUrl = m_panel.baseUrl().toString() + u"/list.m3u"_qs;
        s.epgUrl = epgUrl;
        return s;
    }

    // All stored programmes of the source, in channel and start order.
    QList<EpgProgram> stored(const QString &sourceId)
    {
        // The database works on its own thread, so waiting here blocks nothing it needs.
        const auto byChannel =
            m_db->getPrograms(sourceId, channelIds(), 0, std::numeric_limits<qint64>::max()).result();
        // Channels with no programmes contribute an empty list, so the result is ordered by
        // channel and then by whatever order getPrograms returns within each channel.
        QList<EpgProgram> all;
        for (const QString &id : channelIds())
            all += byChannel.value(id);
        return all;
    }

    // The count, or -1 and the failure's text.
    std::pair<int, QString> syncCatching(const MediaSource &source)
    {
        // Blocks until the sync coroutine finishes; an AppError thrown inside it surfaces here.
        try {
            return {waitForTask(EpgSyncService::sync(source, *m_db)), QString()};
        } catch (const AppError &error) {
            return {-1, error.message()};
        }
    }

    int sync(const MediaSource &source)
    {
        // Logs the failure so a count mismatch in a test comes with the reason.
        const auto [count, error] = syncCatching(source);
        if (!error.isEmpty())
            qWarning("sync failed: %s", qPrintable(error));
        return count;
    }

    QString syncError(const MediaSource &source) { return syncCatching(source).second; }

  private slots:
    void initTestCase() { QVERIFY(m_panel.start()); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // The sealer's key file lives in the same temporary directory, so each test starts with a
        // new key as well as an empty database.
        m_db = std::make_unique<AppDatabase>(m_dir->filePath(u"catalog.db"_qs),
                                             std::make_shared<SecretSealer>(m_dir->filePath(u"key"_qs)));
        m_panel.clearKnobs();
        m_panel.clearRequests();
        // Tests shorten guideTimeout and guideMaxBytes through this global; resetting it keeps
        // those limits from reaching later tests.
        orvane::netTimings() = orvane::NetTimings{};
        // Guide writes belong to a saved source.
        for (const MediaSource &source : {xtream(), m3u({})})
            m_db->upsertSource(source).waitForFinished();
    }

    // Closes the database before init replaces m_dir, so the old directory is removed only after
    // nothing holds its files.
    void cleanup() { m_db.reset(); }

    void xtreamGuideIsStoredWithUserAgentAndCredentials()
    {
        m_panel.setGuide(guideAroundNow("first"));
        // Three channels of ten programmes each give 30.
        QCOMPARE(sync(xtream()), kChannels * kPerChannel);

        // Exactly one request is expected, so a retry or a second fetch would fail here.
        const QList<TestPanel::Request> requests = m_panel.requestsTo(u"xmltv.php"_qs);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header(u"user-agent"_qs), u"OrvanePlayer/1.0"_qs);
        QCOMPARE(requests[0].queryValue(u"username"_qs), u"user"_qs);
        QCOMPARE(requests[0].queryValue(u"password"_qs), u"p w&d"_qs);

        const QList<EpgProgram> programs = stored(u"x1"_qs);
        QCOMPARE(programs.size(), kChannels * kPerChannel);
        QCOMPARE(programs[0].channelId, u"ch0"_qs);
        QCOMPARE(programs[0].title, u"first 0"_qs);
        QCOMPARE(programs[0].description, u"About first"_qs);
    }

    void gzipGuides_data()
    {
        QTest::addColumn<bool>("contentEncoding");
        QTest::newRow("gzip without Content-Encoding") << false;
        QTest::newRow("gzip with Content-Encoding") << true;
    }

    void gzipGuides()
    {
        QFETCH(bool, contentEncoding);
        m_panel.setGuide(guideAroundNow("zipped"));
        TestPanel::Knobs knobs;
        knobs.gzip = true;
        knobs.gzipHeader = contentEncoding;
        m_panel.setKnobs(u"xmltv.php"_qs, knobs);
        QCOMPARE(sync(xtream()), kChannels * kPerChannel);
        // value(0) yields a default programme on an empty list, so a missing guide fails the
        // comparison instead of crashing the test.
        QCOMPARE(stored(u"x1"_qs).value(0).title, u"zipped 0"_qs);
    }

    void m3uGuideAddress()
    {
        m_panel.setBody(u"/guide.xml"_qs, guideAroundNow("m3u"), "application/xml");
        // The guide address is padded with spaces, and the sync is expected to trim it and still
        // fetch.
        QCOMPARE(sync(m3u(u"  "_qs + m_panel.baseUrl().toString() + u"/guide.xml  "_qs)),
                 kChannels * kPerChannel);
        QCOMPARE(stored(u"m1"_qs).size(), kChannels * kPerChannel);

        m_panel.clearRequests();
        // An address made only of spaces counts as no guide: the sync returns 0 and sends no
        // request.
        QCOMPARE(sync(m3u(u"   "_qs)), 0);
        QVERIFY(m_panel.requests().isEmpty());
        // A non-http scheme fails with a message naming http, before any request reaches the
        // panel.
        QVERIFY(syncError(m3u(u"ftp://127.0.0.1/guide.xml"_qs)).contains(u"http"_qs));
        QVERIFY(m_panel.requests().isEmpty());
    }

    // The guide and now/next agree on which channels have guide data, whatever case and white space the
    // playlist and the guide write a guide id in. The plain ASCII row passed before; the others were
    // missing from the guide while Live TV showed their now/next.
    void guideIdsMatchInEveryCaseAndSpacing_data()
    {
        QTest::addColumn<QString>("playlistId");
        QTest::addColumn<QByteArray>("guideChannel");
        // Each row pairs a playlist guide id with the channel the guide writes, differing only in
        // case or surrounding white space.
        QTest::newRow("upper-case Latin") << u"UPPER.Example"_qs << QByteArray("upper.example");
        QTest::newRow("Czech capital") << u"\u010cT1.cz"_qs << QByteArray("\xc4\x8cT1.cz");
        QTest::newRow("tab around") << u"\tct2.cz\t"_qs << QByteArray("CT2.cz");
        QTest::newRow("no-break space around") << u"\u00a0ct3.cz\u00a0"_qs << QByteArray("ct3.CZ");
        QTest::newRow("Turkish dotted capital I")
            << u"\u0130stanbul.tr"_qs << QByteArray("\xc4\xb0STANBUL.TR");
    }
    void guideIdsMatchInEveryCaseAndSpacing()
    {
        QFETCH(QString, playlistId);
        QFETCH(QByteArray, guideChannel);
        const MediaSource source = m3u(m_panel.baseUrl().toString() + u"/guide.xml"_qs);
        ParsedCatalogBundle bundle;
        bundle.hasLive = true;
        // A second channel whose guide id differs by a letter stays out.
        for (const auto &[number, id] : {std::pair(1, playlistId), std::pair(2, playlistId + u"x"_qs)})
            bundle.channels.append({source.id, QString::number(number), u"c"_qs, u"Channel"_qs,
                                    u"http://127.0.0.1:9/1.ts"_qs, std::nullopt, id, number});
        // Saves the two-channel catalog so the database can join channels to stored programmes.
        m_db->replaceCatalogForSource(source.id, bundle).waitForFinished();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        m_panel.setBody(u"/guide.xml"_qs,
                        "<tv><programme start=\"" + stamp(now - kHour) + "\" stop=\"" + stamp(now + kHour) +
                            "\" channel=\"" + guideChannel + "\"><title>On now</title></programme></tv>",
                        "application/xml");
        // The guide holds one programme, and it matches only the first channel.
        QCOMPARE(sync(source), 1);

        // Only channel 1 may be listed as having guide data; channel 2, whose id has an extra
        // letter, must stay out.
        const QList<ChannelItem> guided =
            m_db->getLiveChannelsWithEpg(source.id, std::nullopt, {}, now).result();
        QCOMPARE(guided.size(), 1);
        QCOMPARE(guided[0].streamId, u"1"_qs);
        // Now/next and window queries take the normalized key, not the raw playlist id.
        const QString key = EpgProgram::normalizeId(playlistId);
        const QHash<QString, NowNext> nowNext = m_db->getNowNext(source.id, {key}, now).result();
        QVERIFY(nowNext.value(key).now);
        QCOMPARE(nowNext.value(key).now->title, u"On now"_qs);
        const auto window = m_db->getPrograms(source.id, {key}, now - kHour, now + kHour).result();
        QCOMPARE(window.value(key).size(), 1);
    }

    void failuresKeepTheStoredGuide_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QByteArray>("body"); // null: the good guide
        QTest::addColumn<QString>("error");   // null: returns 0 without failing
        using F = TestPanel::BodyFault;
        // An HTTP error status alone makes the sync return 0 rather than throw.
        QTest::newRow("HTTP 404") << 404 << int(F::None) << 0 << QByteArray() << QString();
        QTest::newRow("HTTP 500") << 500 << int(F::None) << 0 << QByteArray() << QString();
        QTest::newRow("empty body") << 200 << int(F::None) << 0 << QByteArray("") << QString();
        QTest::newRow("no programme in the window")
            << 200 << int(F::None) << 0 << QByteArray("<tv><channel id=\"a\"/></tv>") << QString();
        // An empty, non-null error text only requires some failure, because any message contains
        // the empty string.
        QTest::newRow("truncated body") << 200 << int(F::Truncated) << 0 << QByteArray() << u""_qs;
        QTest::newRow("garbage body") << 200 << int(F::Garbage) << 0 << QByteArray() << u"XML"_qs;
        QTest::newRow("connection reset") << 200 << int(F::ResetConnection) << 0 << QByteArray() << u""_qs;
        // The 3000 ms delay outlasts the 500 ms guide timeout set below.
        QTest::newRow("time-out") << 200 << int(F::None) << 3000 << QByteArray() << u"timeout"_qs;
    }

    void failuresKeepTheStoredGuide()
    {
        QFETCH(int, status);
        QFETCH(int, fault);
        QFETCH(int, delayMs);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);

        m_panel.setGuide(guideAroundNow("kept"));
        QCOMPARE(sync(xtream()), kChannels * kPerChannel);
        const QList<EpgProgram> before = stored(u"x1"_qs);

        // Unless the row supplies a body, a valid replacement guide is served, so any write would
        // change the stored titles and fail the final comparison.
        m_panel.setGuide(body.isNull() ? guideAroundNow("replacement") : body);
        TestPanel::Knobs knobs;
        knobs.status = status;
        knobs.fault = TestPanel::BodyFault(fault);
        knobs.delayMs = delayMs;
        m_panel.setKnobs(u"xmltv.php"_qs, knobs);
        orvane::netTimings().guideTimeout = std::chrono::milliseconds(500);

        if (error.isNull()) {
            QCOMPARE(sync(xtream()), 0);
        } else {
            const QString got = syncError(xtream());
            QVERIFY2(!got.isEmpty(), "the sync should fail");
            QVERIFY2(got.contains(error, Qt::CaseInsensitive), qPrintable(got));
        }
        // The earlier guide must remain exactly as stored, whether the sync returned 0 or failed.
        QCOMPARE(stored(u"x1"_qs), before);
    }

    // A guide that never ends: the cap or the deadline of NetTimings stops it while the parser keeps up,
    // and the stored guide stays. Each row leaves the other limit out of reach: the deadline is a wall
    // clock, and a loaded machine can take longer than a short one to fetch even a small cap.
    void endlessGuidesEnd_data()
    {
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("error");
        // The cap is given in MiB and shifted by 20 below, so 4 means 4,194,304 bytes. The 30 s
        // deadline leaves the cap to trigger first, while the deadline row's 1024 MiB cap leaves
        // the 800 ms deadline to trigger first.
        QTest::newRow("the cap") << qint64(4) << 30000 << u"Response too large"_qs;
        QTest::newRow("the deadline") << qint64(1024) << 800 << u"timeout"_qs;
    }
    void endlessGuidesEnd()
    {
        QFETCH(qint64, maxBytes);
        QFETCH(int, timeoutMs);
        QFETCH(QString, error);
        m_panel.setGuide(guideAroundNow("kept"));
        QCOMPARE(sync(xtream()), kChannels * kPerChannel);
        const QList<EpgProgram> before = stored(u"x1"_qs);

        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The body never closes the tv element.
        m_panel.setGuide("<tv>\n<programme start=\"" + stamp(now) + "\" stop=\"" + stamp(now + kHour) +
                         "\" channel=\"Ch1\"><title>Again</title></programme>\n");
        TestPanel::Knobs knobs;
        knobs.endless = true;
        m_panel.setKnobs(u"xmltv.php"_qs, knobs);
        orvane::netTimings().guideMaxBytes = maxBytes << 20;
        orvane::netTimings().guideTimeout = std::chrono::milliseconds(timeoutMs);
        // The cap or the deadline ends the transfer, however long the server would go on.
        const QString got = syncError(xtream());
        QVERIFY2(got.contains(error, Qt::CaseInsensitive), qPrintable(got));
        QCOMPARE(stored(u"x1"_qs), before);
    }

    void errorsNeverCarryThePassword()
    {
        MediaSource s = xtream(u"hunter2secret"_qs);
        // Nothing listens on port 1.
        s.serverUrl = u"http://127.0.0.1:1"_qs;
        const QString got = syncError(s);
        QVERIFY(!got.isEmpty());
        QVERIFY2(!got.contains(u"hunter2secret"_qs), qPrintable(got));
    }

    void syncDoesNotBlockTheCallersLoop()
    {
        // A slow guide: the caller's event loop keeps turning while the worker downloads and parses.
        m_panel.setGuide(guideAroundNow("slow"));
        TestPanel::Knobs knobs;
        knobs.chunkDelayMs = 20;
        knobs.chunkSize = 512;
        m_panel.setKnobs(u"xmltv.php"_qs, knobs);
        // A zero timer counts turns of the loop rather than milliseconds: a loaded machine slows the turns
        // down but only a blocked loop stops them.
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        // An interval of 0 fires on every pass of the event loop while the sync is awaited.
        timer.start(0);
        QCOMPARE(sync(xtream()), kChannels * kPerChannel);
        // At least ten turns of the loop during the chunked download show the wait never blocked
        // it.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }
};

// Runs the test object with a non-GUI application, which is enough for networking, timers and the
// database thread.
QTEST_GUILESS_MAIN(TstEpgSync)
#include "tst_epg_sync.moc"
