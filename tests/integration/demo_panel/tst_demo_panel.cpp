/*
 * Starts the demo panel once on a loopback server with a fixed catalogue (12 live channels, 5
 * movies, 3 series) and media generated into a temporary directory, then checks it end to end. All
 * cases share that one panel and its media. One case loads the remote document through the app
 * state and inspects the stored catalogue and guide. Others play stream paths in a headless mpv
 * engine, or fetch raw HLS segments and probe them with ffprobe. Live encoders are counted as
 * ffmpeg children of this process through /proc, so playback cases can check that stopping or
 * refusing a stream leaves none running.
 */
#include "app_state_fixture.h"
#include "demo_provider.h"
#include "mpv_engine.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <unistd.h>

using namespace orvane;
using orvane::media::MpvEngine;
using orvane::testing::AppStateFixture;
using orvane::testing::done;

namespace {

// mpv options that need no video output, no audio device and no hardware decoder, so the engine
// can play on a machine without display or sound.
const QList<QPair<QString, QString>> kHeadless = {{QStringLiteral("vo"), QStringLiteral("null")},
                                                  {QStringLiteral("ao"), QStringLiteral("null")},
                                                  {QStringLiteral("hwdec"), QStringLiteral("no")}};

// ffmpeg processes this test process started (the panel's live encoders).
int ffmpegChildren()
{
    int count = 0;
    const QString self = QString::number(getpid());
    // Numeric entries are processes; other entries either have no stat file or lack the "(ffmpeg)"
    // marker, so they add nothing to the count.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name sits in parentheses and may itself contain spaces or ')', so fields are
        // taken after the last ')': +2 skips ") ", leaving the state as fields[0] and the parent
        // pid as fields[1].
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' '); // state, ppid, ...
        // Only direct children match the parent pid; an ffmpeg started by another process is not
        // counted.
        if (line.contains("(ffmpeg)") && fields.size() > 1 && fields[1] == self.toLatin1())
            ++count;
    }
    return count;
}

// Returns the container start time of one MPEG-TS segment as ffprobe reports it, feeding the bytes
// through stdin (the trailing "-" input).
double startTime(const QByteArray &segment)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=start_time"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                 QStringLiteral("-")});
    probe.write(segment);
    probe.closeWriteChannel();
    probe.waitForFinished(20000);
    return probe.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

class TstDemoPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_media; // shared by the cases: the ffmpeg work is done once
    // Hosts the loopback panel and the app state; the demo served on it in initTestCase stays up
    // for every later case.
    AppStateFixture m_f;
    // Captured once and handed to the demo as its clock, so the guide check compares against the
    // same instant the guide was generated from.
    QDateTime m_now;

    // Paths must begin with '/', since they are appended to the base URL text as they are.
    QString url(const QString &path) const { return m_f.panel.baseUrl().toString() + path; }

  private Q_SLOTS:
    void initTestCase()
    {
        // libmpv requires the C numeric locale, so it is set before any engine is created.
        std::setlocale(LC_NUMERIC, "C");
        QVERIFY(m_media.isValid());
        demo::DemoOptions options;
        options.live = 12;
        options.movies = 5;
        options.series = 3;
        options.categoriesPerKind = 3;
        options.mediaDir = m_media.path();
        m_now = QDateTime::currentDateTimeUtc();
        options.now = m_now;
        // Writes the generated media into m_media and serves the demo on the fixture's panel; a
        // non-empty result is the failure reason.
        const QString error = demo::serveDemo(m_f.panel, options);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The playlist arrives through the remote document alone; every channel has a logo and a guide that
    // runs from now for 24 hours, every movie and series a poster.
    void playlistArrivesWithPicturesAndGuide()
    {
        // Only the remote document URL is given; initialize has to discover and sync the single
        // source from it.
        m_f.state->setRemoteUrl(QUrl(url(QLatin1String(demo::kRemoteDocumentPath))));
        m_f.initialize();
        QVERIFY(m_f.waitIdle(60000));
        QCOMPARE(m_f.state->sources().size(), 1);
        const QString sourceId = m_f.state->sources().first().id;
        QCOMPARE(m_f.state->activeSourceIdText(), sourceId);
        // 12 live + 5 movies + 3 series = 20, matching the options set in initTestCase.
        QCOMPARE(m_f.state->catalogCounts().total(), 12LL + 5 + 3);

        const QString base = m_f.panel.baseUrl().toString() + u'/';
        const QList<ChannelItem> channels =
            done(m_f.db->getLiveChannels(sourceId, std::nullopt, {}, false, 0));
        QCOMPARE(channels.size(), 12);
        QStringList epgIds;
        for (const ChannelItem &channel : channels) {
            QVERIFY2(channel.logoUrl.value_or(QString()).startsWith(base), qPrintable(channel.name));
            // Ids are normalized so they match the keys of the map getPrograms returns below.
            epgIds << EpgProgram::normalizeId(channel.epgChannelId.value_or(QString()));
        }
        for (const VodItem &movie : done(m_f.db->getVodItems(sourceId, std::nullopt, {}, false, 0)))
            QVERIFY2(movie.posterUrl.value_or(QString()).startsWith(base), qPrintable(movie.name));
        for (const SeriesItem &series : done(m_f.db->getSeriesItems(sourceId, std::nullopt, {}, false, 0)))
            QVERIFY2(series.posterUrl.value_or(QString()).startsWith(base), qPrintable(series.name));

        const qint64 from = m_now.toMSecsSinceEpoch();
        const qint64 to = m_now.addSecs(24 * 3600).toMSecsSinceEpoch();
        const auto programs = done(m_f.db->getPrograms(sourceId, epgIds, from, to));
        for (const QString &id : epgIds) {
            const QList<EpgProgram> list = programs.value(id);
            QVERIFY2(!list.isEmpty(), qPrintable(id));
            // The first programme must start at or before now and the last end at or after now +
            // 24 h, so the whole window is covered.
            QVERIFY2(list.first().startMs <= from, qPrintable(id));
            QVERIFY2(list.last().stopMs >= to, qPrintable(id));
            for (qsizetype i = 1; i < list.size(); ++i)
                QCOMPARE(list[i].startMs, list[i - 1].stopMs); // no gap in the grid
        }
    }

    // What the catalogue names plays in the real engine: live as TS (encoded while watched) and as HLS,
    // movies and episodes as a seekable film; a live encoder ends with its viewer.
    void streamsPlay_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("seekable");
        QTest::newRow("live ts") << "/live/demo/demo/3.ts" << false;
        QTest::newRow("live hls") << "/live/demo/demo/3.m3u8" << false;
        QTest::newRow("movie") << "/movie/demo/demo/13.mkv" << true;
        QTest::newRow("episode") << "/series/demo/demo/10101.mp4" << true;
    }
    void streamsPlay()
    {
        QFETCH(QString, path);
        QFETCH(bool, seekable);
        MpvEngine engine(kHeadless);
        QVERIFY(engine.isValid());
        engine.open(url(path), QStringLiteral("Demo/1.0"));
        // Playback counts as working once the position passes 1.5 s; if that never happens within
        // 30 s the engine's last error is printed.
        QVERIFY2(QTest::qWaitFor([&] { return engine.timePos().value_or(0) > 1.5; }, 30000),
                 qPrintable(engine.lastError()));
        QCOMPARE(engine.seekable(), seekable);
        engine.stop();
        // For every row the encoder count must fall to zero within 5 s of stop.
        QVERIFY(QTest::qWaitFor([] { return ffmpegChildren() == 0; }, 5000));
    }

    void wrongCredentialsOrChannelAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        // Each row must end the file with an error: a wrong password, an unknown channel id, and a
        // wrong password on a movie path.
        QTest::newRow("password") << "/live/demo/wrong/3.ts";
        QTest::newRow("channel") << "/live/demo/demo/99.ts";
        QTest::newRow("movie password") << "/movie/demo/wrong/13.mkv";
    }
    void wrongCredentialsOrChannelAreRefused()
    {
        QFETCH(QString, path);
        MpvEngine engine(kHeadless);
        QSignalSpy ended(&engine, &MpvEngine::endFile);
        engine.open(url(path), QStringLiteral("Demo/1.0"));
        QVERIFY(ended.wait(10000));
        // The first argument of the first endFile emission is the end reason.
        QCOMPARE(ended.first().first().toInt(), int(MpvEngine::EndReason::Error));
        QCOMPARE(ffmpegChildren(), 0);
    }

    // The live window repeats a short loop; each round carries on the timestamps of the one before.
    void liveWindowTimestampsRiseAcrossTheLoop()
    {
        // Fetches one raw segment over HTTP with its own short-lived network manager.
        const auto segment = [this](qint64 k) {
            QNetworkAccessManager nam;
            QNetworkReply *reply =
                nam.get(QNetworkRequest(QUrl(url(QStringLiteral("/demo/hls/%1.ts").arg(k)))));
            QSignalSpy finished(reply, &QNetworkReply::finished);
            // The wait result is ignored: on timeout the body is empty, startTime returns 0 and
            // the checks below fail.
            finished.wait(10000);
            // deleteLater only acts once control returns to an event loop, so readAll on the next
            // line still reads the reply.
            reply->deleteLater();
            return reply->readAll();
        };
        // Segments 6000..6005 are round 1000 of the 6-segment loop.
        const double last = startTime(segment(5999));
        const double first = startTime(segment(6000));
        const double second = startTime(segment(6001));
        QVERIFY2(qAbs(first - last - 2.0) < 0.1, qPrintable(QStringLiteral("%1 -> %2").arg(last).arg(first)));
        QVERIFY2(qAbs(second - first - 2.0) < 0.1,
                 qPrintable(QStringLiteral("%1 -> %2").arg(first).arg(second)));
    }
};

QTEST_GUILESS_MAIN(TstDemoPanel)
#include "tst_demo_panel.moc"
