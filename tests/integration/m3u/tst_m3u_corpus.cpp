/*
 * Tests M3uParserService on real playlists found under the directory named by ORVANE_CORPORA_DIR,
 * skipping when it is absent. realPlaylists counts EXTINF and stream-address lines in each file
 * and checks that every stream line becomes one entry, that entries come with categories, and that
 * stream ids are distinct. The second test reads the largest playlist through a file source and
 * expects more than 16000 entries.
 */
#include "app_error.h"
#include "m3u_parser_service.h"
#include "wait_for.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTest>

using namespace orvane;

// Walks real-world playlists: each parses, and every stream line becomes exactly one entry.
class TestM3uCorpus : public QObject
{
    Q_OBJECT
  private slots:
    void realPlaylists()
    {
        const QString root = qEnvironmentVariable("ORVANE_CORPORA_DIR") + "/real/m3u";
        if (!QFileInfo(root).isDir())
            QSKIP("real M3U corpus not present");
        int files = 0;
        QDirIterator it(root, {"*.m3u"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            qsizetype extinf = 0, streams = 0;
            // Counts are taken on trimmed lines, so CRLF endings and indentation do not hide a
            // tag; each bool adds 0 or 1.
            for (const QByteArray &raw : bytes.split('\n')) {
                const QByteArray line = raw.trimmed();
                extinf += line.startsWith("#EXTINF:");
                streams += line.startsWith("http://") || line.startsWith("https://") ||
                           line.startsWith("rtmp://") || line.startsWith("rtsp://");
            }
            const ParsedCatalogBundle b = M3uParserService::_parseM3uBytes("corpus", bytes);
            // Series are excluded because they group episodes; each stream line should be one
            // channel, movie or episode.
            const qsizetype entries = b.channels.size() + b.movies.size() + b.episodes.size();
            QVERIFY2(entries == streams, qPrintable(path));
            // A file with EXTINF lines must yield at least one entry.
            QVERIFY2(extinf == 0 || entries > 0, qPrintable(path));
            QVERIFY2(entries == 0 || !b.categories.isEmpty(), qPrintable(path));
            QSet<QString> ids;
            for (const ChannelItem &c : b.channels)
                ids.insert(c.streamId);
            for (const VodItem &m : b.movies)
                ids.insert(m.streamId);
            // Equal sizes mean that no two channels or movies share a stream id.
            QCOMPARE(ids.size(), b.channels.size() + b.movies.size());
            ++files;
        }
        // Fails when the directory holds no .m3u file, so an empty corpus cannot pass.
        QVERIFY(files > 0);
    }

    void largestPlaylistThroughTheFileSource()
    {
        const QString path = qEnvironmentVariable("ORVANE_CORPORA_DIR") + "/real/m3u/iptv-org-all.m3u";
        if (!QFileInfo::exists(path))
            QSKIP("real M3U corpus not present");
        MediaSource s;
        s.id = "all";
        s.type = SourceType::m3uFile;
        s.filePath = path;
        // Caught inside the coroutine: QCoro 0.8's waitFor never returns when the task throws.
        const auto entries = [](MediaSource source) -> QCoro::Task<qsizetype> {
            try {
                const ParsedCatalogBundle b = co_await M3uParserService::parseFromSource(std::move(source));
                co_return b.channels.size() + b.movies.size() + b.episodes.size();
            } catch (const AppError &) {
                // -1 makes the size check fail instead of leaving the wait hanging.
                co_return -1;
            }
        };
        QVERIFY(waitForTask(entries(s)) > 16000);
    }
};

QTEST_GUILESS_MAIN(TestM3uCorpus)
#include "tst_m3u_corpus.moc"
