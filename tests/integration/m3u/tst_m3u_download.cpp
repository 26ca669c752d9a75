/*
 * Tests M3uParserService::parseFromSource against a local TestPanel HTTP server and temporary
 * files. The cases cover user agent, large and chunked bodies, agent and type fallbacks on error
 * statuses, success statuses and redirects, size budget and deadlines, gzip, bodies without
 * entries, address checks and file sources. parse catches every error inside the coroutine and
 * turns the result into an Outcome holding either the bundle or the message, plus the HTTP status
 * when one caused the failure. init clears the panel's knobs and recorded requests and resets
 * NetTimings, so limits changed by one test do not reach the next.
 */
#include "app_error.h"
#include "gzip_util.h"
#include "http_client.h"
#include "m3u_parser_service.h"
#include "net_timings.h"
#include "test_panel.h"
#include "wait_for.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace orvane;
using orvane::testing::TestPanel;

namespace {

// One live stream and one movie path, so a successful parse has exactly one channel and one movie
// and entries() of 2.
const QByteArray kPlaylist = "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://h/live/1.ts\n"
                             "#EXTINF:-1 group-title=\"Movies\",Two\nhttp://h/movie/2.mp4\n";

MediaSource urlSource(const QString &url)
{
    MediaSource s;
    s.id = QStringLiteral("s1");
    s.type = SourceType::m3uUrl;
    s.m3uUrl = url;
    return s;
}

MediaSource fileSource(const std::optional<QString> &path)
{
    MediaSource s;
    s.id = QStringLiteral("f1");
    s.type = SourceType::m3uFile;
    s.filePath = path;
    return s;
}

struct Outcome
{
    ParsedCatalogBundle bundle;
    QString error;  // empty on success
    int status = 0; // set when the failure arrived as an HttpStatusError
};

// Errors are caught inside a coroutine: QCoro 0.8's waitFor never returns when the awaited task throws.
QCoro::Task<Outcome> parse(MediaSource source)
{
    Outcome o;
    try {
        ParsedCatalogBundle bundle = co_await M3uParserService::parseFromSource(std::move(source));
        o.bundle = std::move(bundle);
    } catch (const HttpStatusError &e) {
        o.error = e.message();
        o.status = e.status();
    } catch (const AppError &e) {
        o.error = e.message();
    }
    co_return o;
}

Outcome run(MediaSource source)
{
    // Blocks the test until the coroutine finishes; parse never throws, so this always returns.
    return waitForTask(parse(std::move(source)));
}

qsizetype entries(const ParsedCatalogBundle &b)
{
    // Series are left out because they group episodes rather than adding stream entries.
    return b.channels.size() + b.movies.size() + b.episodes.size();
}

} // namespace

class TestM3uDownload : public QObject
{
    Q_OBJECT
    TestPanel m_panel;

    // Appends a path and query to the panel's base URL, whose port is known only after start.
    QString url(const QString &pathAndQuery) const { return m_panel.baseUrl().toString() + pathAndQuery; }

  private slots:
    void initTestCase() { QVERIFY(m_panel.start()); }
    void init()
    {
        m_panel.clearKnobs();
        m_panel.clearRequests();
        netTimings() = NetTimings{};
    }

    void downloadSendsOneUserAgent()
    {
        m_panel.setBody("/list.m3u", kPlaylist, "audio/x-mpegurl");
        // Spaces around the address are expected to be trimmed before the request.
        const Outcome o = run(urlSource("  " + url("/list.m3u") + "  "));
        QCOMPARE(o.error, QString());
        QCOMPARE(o.bundle.channels.size(), 1);
        QCOMPARE(o.bundle.movies.size(), 1);
        QCOMPARE(o.bundle.channels[0].sourceId, QString("s1"));
        const auto requests = m_panel.requestsTo("/list.m3u");
        // A success on the first request means no fallback retry was sent.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("user-agent"), QString("OrvanePlayer/1.0"));
    }

    // A body of many reads (plain and chunked transfer) arrives byte for byte: the records equal a direct
    // parse.
    void largeBodiesArriveWhole_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("Content-Length") << false;
        QTest::newRow("chunked") << true;
    }
    void largeBodiesArriveWhole()
    {
        QFETCH(bool, chunked);
        QByteArray body = "#EXTM3U\n";
        for (int i = 0; i < 40000; ++i) {
            const QByteArray n = QByteArray::number(i);
            body += "#EXTINF:-1 tvg-id=\"c" + n + "\" group-title=\"G" + QByteArray::number(i % 7) +
                    "\",Caf\xC3\xA9 " + n + (i % 3 ? "\n" : " S01E02\n") + "http://h/" +
                    (i % 2 ? "live/" : "movie/") + n + ".mp4\n";
        }
        m_panel.setBody("/big.m3u", body, "audio/x-mpegurl");
        if (chunked) {
            TestPanel::Knobs knobs;
            knobs.chunkDelayMs = 1;
            // 256 KiB chunks with a 1 ms pause each make the body arrive over many reads.
            knobs.chunkSize = 256 * 1024;
            m_panel.setKnobs("/big.m3u", knobs);
        }
        const Outcome o = run(urlSource(url("/big.m3u")));
        QCOMPARE(o.error, QString());
        const ParsedCatalogBundle direct = M3uParserService::_parseM3uBytes("s1", body);
        QCOMPARE(entries(o.bundle), 40000);
        // Each field is compared to a direct parse of the same bytes, so a lost or duplicated read
        // shows as a mismatch.
        QCOMPARE(o.bundle.channels, direct.channels);
        QCOMPARE(o.bundle.movies, direct.movies);
        QCOMPARE(o.bundle.episodes, direct.episodes);
        QCOMPARE(o.bundle.series, direct.series);
        QCOMPARE(o.bundle.categories, direct.categories);
    }

    void fallbacks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("onlyForAgent");
        // Each expected request is the user agent and the type query value the server saw, in
        // order.
        QTest::addColumn<QStringList>("sequence"); // "<agent>|<type>"
        QTest::addColumn<QString>("error");
        const QString ours = "OrvanePlayer/1.0", vlc = "VLC/3.0.20 LibVLC/3.0.20";
        // Our agent first asks for m3u_plus instead of m3u; the 403 applies only to our agent, so
        // the VLC agent with m3u_plus gets the playlist.
        QTest::newRow("403 to our agent, VLC agent succeeds")
            << "/get.php?type=m3u" << 403 << ours << QStringList{ours + "|m3u_plus", vlc + "|m3u_plus"} << "";
        // After ours and VLC with m3u_plus, VLC tries the type exactly as entered, "M3U", and the
        // last 406 is reported.
        QTest::newRow("406 everywhere, link as entered last")
            << "/get.php?type=M3U" << 406 << ""
            << QStringList{ours + "|m3u_plus", vlc + "|m3u_plus", vlc + "|M3U"} << "HTTP 406";
        // After a 404 on the rewritten type, VLC goes straight to the type as entered without
        // asking for m3u_plus again.
        QTest::newRow("404 on the rewrite, link as entered with VLC")
            << "/get.php?type=m3u" << 404 << "" << QStringList{ours + "|m3u_plus", vlc + "|m3u"}
            << "HTTP 404";
        // A link already asking for m3u_plus gets no rewrite, only the agent change.
        QTest::newRow("403 without rewrite")
            << "/get.php?type=m3u_plus" << 403 << "" << QStringList{ours + "|m3u_plus", vlc + "|m3u_plus"}
            << "HTTP 403";
        // Without a type query and on a 500, a single request is made and no fallback is tried.
        QTest::newRow("500 without rewrite")
            << "/get.php" << 500 << "" << QStringList{ours + "|"} << "HTTP 500";
    }

    void fallbacks()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, onlyForAgent);
        QFETCH(QStringList, sequence);
        QFETCH(QString, error);
        m_panel.setBody("/get.php", kPlaylist);
        TestPanel::Knobs knobs;
        knobs.status = status;
        knobs.whenUserAgent = onlyForAgent;
        m_panel.setKnobs("/get.php", knobs);

        const Outcome o = run(urlSource(url(path)));
        QCOMPARE(o.error, error);
        // The status failure reaches the caller as its own type.
        QCOMPARE(o.status, error.isEmpty() ? 0 : status);
        if (error.isEmpty())
            QCOMPARE(entries(o.bundle), 2);
        QStringList got;
        for (const auto &r : m_panel.requestsTo("/get.php"))
            got << r.header("user-agent") + u'|' + r.queryValue("type");
        QCOMPARE(got, sequence);
    }

    // Any final status from 200 to 399 with a body is a playlist; redirects lead to it.
    void successStatusesCarryThePlaylist_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("redirectTo");
        QTest::addColumn<QString>("error");
        QTest::newRow("203") << 203 << QString() << QString();
        QTest::newRow("300 without location") << 300 << QString() << QString();
        QTest::newRow("302 without location") << 302 << QString() << QString();
        // The panel redirects to the mirror path, which serves the same two-entry playlist.
        QTest::newRow("redirect to a mirror") << 200 << u"/mirror/list.m3u"_qs << QString();
        // A 204 carries no body, so it fails as a playlist without entries.
        QTest::newRow("204") << 204 << QString() << u"Playlist has no entries (no stream addresses found)"_qs;
    }
    void successStatusesCarryThePlaylist()
    {
        QFETCH(int, status);
        QFETCH(QString, redirectTo);
        QFETCH(QString, error);
        m_panel.setBody("/list.m3u", kPlaylist);
        m_panel.setBody("/mirror/list.m3u", kPlaylist);
        TestPanel::Knobs knobs;
        knobs.status = status;
        knobs.redirectTo = redirectTo;
        m_panel.setKnobs("/list.m3u", knobs);
        const Outcome o = run(urlSource(url("/list.m3u")));
        QCOMPARE(o.error, error);
        QCOMPARE(entries(o.bundle), error.isEmpty() ? 2 : 0);
    }

    // A server that streams a playlist without end: the sync's budget or the deadline of NetTimings ends it.
    void endlessPlaylistsEnd_data()
    {
        QTest::addColumn<int>("chunkDelayMs");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("error");
        // Each row leaves the other limit far away, so a loaded machine cannot swap which one ends it.
        QTest::newRow("fast: the budget") << 0 << (4 << 20) << 60000 << u"Catalogue too large"_qs;
        QTest::newRow("trickling: the deadline") << 5 << (16 << 20) << 800 << u"timeout"_qs;
    }

    // A small gzip body whose text would pass the budget once inflated.
    void inflatedTextCountsAgainstTheBudget()
    {
        QByteArray text = "#EXTM3U\n";
        // Repeating one entry past 8 MiB makes text that gzip level 9 shrinks far below the 4 MiB
        // budget, so only the inflated size can exceed it.
        while (text.size() < (8 << 20))
            text += "#EXTINF:-1 group-title=\"News\",One\nhttp://h/live/1.ts\n";
        m_panel.setBody("/bomb.m3u", testing::gzip(text, 9));
        netTimings().catalogBudgetBytes = 4 << 20;
        const Outcome o = run(urlSource(url("/bomb.m3u")));
        QVERIFY2(o.error.startsWith(u"Catalogue too large"_qs), qPrintable(o.error));
    }
    void endlessPlaylistsEnd()
    {
        QFETCH(int, chunkDelayMs);
        QFETCH(int, maxBytes);
        QFETCH(int, timeoutMs);
        QFETCH(QString, error);
        m_panel.setBody("/endless.m3u", "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://h/live/1.ts\n");
        TestPanel::Knobs knobs;
        knobs.endless = true;
        knobs.chunkDelayMs = chunkDelayMs;
        m_panel.setKnobs("/endless.m3u", knobs);
        netTimings().catalogBudgetBytes = maxBytes;
        netTimings().playlistTimeout = std::chrono::milliseconds(timeoutMs);
        const Outcome o = run(urlSource(url("/endless.m3u")));
        QVERIFY2(o.error.contains(error, Qt::CaseInsensitive), qPrintable(o.error));
    }

    void timeoutFailsWithoutFallback()
    {
        m_panel.setBody("/get.php", kPlaylist);
        TestPanel::Knobs knobs;
        knobs.delayMs = 2000;
        m_panel.setKnobs("/get.php", knobs);
        // The server waits 2000 ms and the deadline is 300 ms.
        netTimings().playlistTimeout = std::chrono::milliseconds(300);
        const Outcome o = run(urlSource(url("/get.php?type=m3u")));
        QVERIFY2(o.error.toLower().contains("timeout"), qPrintable(o.error));
        // One request, although the link's type=m3u would otherwise be retried, shows that a
        // timeout gets no fallback.
        QCOMPARE(m_panel.requestsTo("/get.php").size(), 1);
    }

    void gzipBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("panelGzip");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QString>("error");
        // The panel compresses the body itself, once with and once without a Content-Encoding
        // header; both must be detected and inflated.
        QTest::newRow("content-encoding") << kPlaylist << true << true << "";
        QTest::newRow("gzip bytes, no content-encoding") << kPlaylist << true << false << "";
        // Two gzip members split at byte 40 must inflate into one continuous playlist.
        const QByteArray twoMembers = testing::gzip(kPlaylist.left(40)) + testing::gzip(kPlaylist.mid(40));
        QTest::newRow("two members") << twoMembers << false << false << "";
        // Cutting the last 12 bytes removes the end of the second member.
        QTest::newRow("truncated") << twoMembers.left(twoMembers.size() - 12) << false << false
                                   << "Playlist gzip data ends early (truncated download)";
        QByteArray corrupt = testing::gzip(kPlaylist);
        // Overwriting two bytes inside the compressed data breaks it; only the message prefix is
        // checked, at the early return below.
        corrupt[12] = char(0xff);
        corrupt[13] = char(0xff);
        QTest::newRow("corrupt") << corrupt << false << false << "";
    }

    void gzipBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, panelGzip);
        QFETCH(bool, header);
        QFETCH(QString, error);
        m_panel.setBody("/z.m3u", body);
        TestPanel::Knobs knobs;
        knobs.gzip = panelGzip;
        knobs.gzipHeader = header;
        m_panel.setKnobs("/z.m3u", knobs);
        const Outcome o = run(urlSource(url("/z.m3u")));
        if (QByteArray(QTest::currentDataTag()) == "corrupt") {
            QVERIFY2(o.error.startsWith("Playlist gzip data"), qPrintable(o.error));
            return;
        }
        QCOMPARE(o.error, error);
        if (error.isEmpty())
            QCOMPARE(entries(o.bundle), 2);
    }

    void bodiesWithoutEntriesFail_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << "Playlist has no entries (no stream addresses found)";
        QTest::newRow("header only") << QByteArray("#EXTM3U\n")
                                     << "Playlist has no entries (no stream addresses found)";
        // Whitespace before the doctype still counts as a web page, while the empty and
        // header-only bodies served with the same type fail as having no entries.
        QTest::newRow("login page") << QByteArray("\n <!DOCTYPE html><form action=\"http://x/login\"></form>")
                                    << "The playlist address returned a web page, not an M3U playlist";
    }

    void bodiesWithoutEntriesFail()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        m_panel.setBody("/e.m3u", body, "text/html");
        QCOMPARE(run(urlSource(url("/e.m3u"))).error, error);
    }

    void onlyHttpAddressesAreRequested_data()
    {
        QTest::addColumn<std::optional<QString>>("address");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << std::optional<QString>() << "Playlist address is missing";
        // A blank address is treated like a missing one.
        QTest::newRow("blank") << std::optional<QString>("  ") << "Playlist address is missing";
        QTest::newRow("file") << std::optional<QString>("file:///etc/passwd")
                              << "Playlist address must use http:// or https://";
        QTest::newRow("qrc") << std::optional<QString>("qrc:/list.m3u")
                             << "Playlist address must use http:// or https://";
        QTest::newRow("relative") << std::optional<QString>("list.m3u")
                                  << "Playlist address is not a valid address";
        QTest::newRow("no host") << std::optional<QString>("http://")
                                 << "Playlist address must use http:// or https://";
    }

    void onlyHttpAddressesAreRequested()
    {
        QFETCH(std::optional<QString>, address);
        QFETCH(QString, error);
        MediaSource s = urlSource({});
        s.m3uUrl = address;
        QCOMPARE(run(s).error, error);
        // Every address is rejected before any request reaches the panel.
        QCOMPARE(m_panel.requests().size(), 0);
    }

    void fileSources()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath("good.m3u");
        QFile f(good);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A UTF-8 byte-order mark and CRLF line endings must not reach the parsed name.
        f.write("\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,Caf\xC3\xA9\r\nhttp://h/1.ts\r\n");
        f.close();
        const Outcome ok = run(fileSource(good));
        QCOMPARE(ok.error, QString());
        QCOMPARE(ok.bundle.channels.size(), 1);
        QCOMPARE(ok.bundle.channels[0].name, QString::fromUtf8("Caf\xC3\xA9"));

        QCOMPARE(run(fileSource(dir.filePath("missing.m3u"))).error,
                 QString("Playlist file not found on device"));
        // A directory gives the same message as a missing file.
        QCOMPARE(run(fileSource(dir.path())).error, QString("Playlist file not found on device"));
        // A pipe nobody writes to would hold the read forever.
        const QString pipe = dir.filePath("pipe.m3u");
        // A FIFO with no writer is reported as not found instead of being read.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QCOMPARE(run(fileSource(pipe)).error, QString("Playlist file not found on device"));

        const QString bad = dir.filePath("latin1.m3u");
        QFile b(bad);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write("#EXTINF:-1,Caf\xE9\nhttp://h/1.ts\n");
        b.close();
        // The Latin-1 é follows the 14 bytes of "#EXTINF:-1,Caf", so the reported offset is 14.
        QCOMPARE(run(fileSource(bad)).error, QString("Playlist file is not valid UTF-8 (byte offset 14)"));

        const QString empty = dir.filePath("empty.m3u");
        QFile e(empty);
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.close();
        // A zero-byte file fails as a playlist without entries.
        QCOMPARE(run(fileSource(empty)).error,
                 QString("Playlist has no entries (no stream addresses found)"));
    }

    void sourcesWithNothingToReadGiveTheEmptyBundle()
    {
        MediaSource xtream = urlSource(url("/list.m3u"));
        xtream.type = SourceType::xtream;
        // A null path, an empty path and an xtream source all give an empty bundle with no error
        // and every has-flag set.
        for (const MediaSource &s : {fileSource(std::nullopt), fileSource(QString()), xtream}) {
            const Outcome o = run(s);
            QCOMPARE(o.error, QString());
            QVERIFY(o.bundle.categories.isEmpty() && entries(o.bundle) == 0);
            QVERIFY(o.bundle.hasLive && o.bundle.hasMovies && o.bundle.hasSeries);
        }
        // None of the three sources sends a request, not even the xtream one with a panel URL.
        QCOMPARE(m_panel.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestM3uDownload)
#include "tst_m3u_download.moc"
