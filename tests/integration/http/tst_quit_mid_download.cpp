#include "app_database.h"
#include "secret_sealer.h"
#include "test_panel.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace orvane;
using orvane::testing::TestPanel;

// The real player, started on a fresh profile whose remote document assigns one playlist from the test
// panel, is asked to quit (SIGTERM, the same path as closing the window) while a download trickles in. It
// must end at once with status 0, and the database must hold nothing half-written.
class TstQuitMidDownload : public QObject
{
    Q_OBJECT

  private slots:
    void quitEndsTheProcessAtOnce_data()
    {
        QTest::addColumn<QString>("stalled");          // the endpoint that trickles without end
        QTest::addColumn<QString>("quitAfter");        // quit soon after the request to this endpoint
        QTest::addColumn<int>("entries");              // playlist entries
        QTest::addColumn<QList<qint64>>("liveStored"); // channels the database may hold afterwards
        // The catalogue never arrived whole: nothing of it is stored.
        QTest::newRow("playlist download") << u"/list.m3u"_qs << u"/list.m3u"_qs << 3 << QList<qint64>{0};
        // The catalogue was stored; the guide never arrived: no programme is stored.
        QTest::newRow("guide download") << u"/guide.xml"_qs << u"/guide.xml"_qs << 3 << QList<qint64>{3};
        // A large playlist arrived and is being parsed (or written) when the quit comes: parsing has no
        // stop point of its own, and the write is interrupted or done, never half.
        QTest::newRow("playlist parse")
            << u"/guide.xml"_qs << u"/list.m3u"_qs << 600000 << QList<qint64>{0, 600000};
    }
    void quitEndsTheProcessAtOnce()
    {
        QFETCH(QString, stalled);
        QFETCH(QString, quitAfter);
        QFETCH(int, entries);
        QFETCH(QList<qint64>, liveStored);

        TestPanel panel;
        QVERIFY(panel.start());
        const QString base = panel.baseUrl().toString();
        panel.setBody(u"/remote.json"_qs,
                      R"({"playlists": [{"id": "q", "type": "M3U", "name": "Q", "m3u_url": ")" +
                          base.toUtf8() + R"(/list.m3u", "epg_url": ")" + base.toUtf8() + R"(/guide.xml"}]})",
                      "application/json");
        QByteArray playlist = "#EXTM3U\n";
        for (int i = 0; i < entries; ++i)
            playlist += "#EXTINF:-1 group-title=\"G" + QByteArray::number(i % 3) + "\",Channel " +
                        QByteArray::number(i) + "\nhttp://h/live/" + QByteArray::number(i) + ".ts\n";
        panel.setBody(u"/list.m3u"_qs, playlist, "audio/x-mpegurl");
        const auto stamp = [](qint64 ms) {
            return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(u"yyyyMMddHHmmss"_qs).toLatin1() +
                   " +0000";
        };
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        panel.setBody(u"/guide.xml"_qs,
                      "<tv>\n<programme start=\"" + stamp(now) + "\" stop=\"" + stamp(now + 3600000) +
                          "\" channel=\"one\"><title>Again</title></programme>\n",
                      "application/xml");
        TestPanel::Knobs trickle;
        trickle.endless = true;
        trickle.chunkDelayMs = 50;
        panel.setKnobs(stalled, trickle);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_qs, home.path());
        env.insert(u"XDG_DATA_HOME"_qs, home.filePath(u"data"_qs));
        env.insert(u"XDG_CONFIG_HOME"_qs, home.filePath(u"config"_qs));
        env.insert(u"XDG_CACHE_HOME"_qs, home.filePath(u"cache"_qs));
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        env.insert(u"ORVANE_REMOTE_URL"_qs, base + u"/remote.json"_qs);
        QProcess player;
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player.start(QStringLiteral(ORVANE_PLAYER_PATH), {});
        QVERIFY2(player.waitForStarted(10000), qPrintable(player.errorString()));

        QDeadlineTimer started(30000);
        while (panel.requestsTo(quitAfter).isEmpty() && !started.hasExpired() &&
               player.state() == QProcess::Running)
            QThread::msleep(20);
        QVERIFY2(!panel.requestsTo(quitAfter).isEmpty(), "the download never started");
        QThread::msleep(300); // well inside the transfer, or the parse

        QElapsedTimer clock;
        clock.start();
        player.terminate();
        // The download never ends on its own: a process that waited for it would still run.
        const bool ended = player.waitForFinished(60000);
        const qint64 exitMs = clock.elapsed();
        if (!ended) {
            player.kill();
            player.waitForFinished();
        }
        qInfo("%s: the process ended %lld ms after the quit request", QTest::currentDataTag(), exitMs);
        QVERIFY2(ended, "still running a minute after the quit request");
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
        panel.stop();

        const QString dataDir = home.filePath(u"data/Orvane/orvane_player"_qs);
        AppDatabase database(dataDir + u"/orvane_player.db"_qs,
                             std::make_shared<SecretSealer>(dataDir + u"/secret.key"_qs));
        const QList<MediaSource> sources = database.getAllSources().result();
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources[0].id, u"remote_q"_qs);
        const CatalogCounts counts = database.getCatalogCounts(u"remote_q"_qs).result();
        QVERIFY2(liveStored.contains(counts.live), qPrintable(QString::number(counts.live)));
        QCOMPARE(counts.movies, qint64(0));
        const auto programmes =
            database.getPrograms(u"remote_q"_qs, {u"one"_qs}, 0, std::numeric_limits<qint64>::max()).result();
        QVERIFY(programmes.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstQuitMidDownload)
#include "tst_quit_mid_download.moc"
