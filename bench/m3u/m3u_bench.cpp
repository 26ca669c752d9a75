#include "app_database.h"
#include "app_error.h"
#include "bench_report.h"
#include "http_client.h"
#include "m3u_parser_service.h"
#include "m3u_playlist_generator.h"

#ifdef ORVANE_HAVE_TEST_PANEL
#include "test_panel.h"
#endif

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace orvane;

namespace {

constexpr double kRatioTarget = 2.5;
constexpr double kRssTargetMb = 250;
constexpr double kEndToEndTargetS = 2.5;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return f.readAll();
}

qsizetype entryCount(const ParsedCatalogBundle &b)
{
    return b.channels.size() + b.movies.size() + b.episodes.size();
}

int generate(const QString &path, int entries)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return 2;
    f.write(bench::generateM3uPlaylist(entries, 20240611));
    return 0;
}

// One thread, full classification, best of five runs.
int speed(const QString &path, const QString &peerRate)
{
    const QByteArray bytes = readFile(path);
    qsizetype entries = 0;
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const ParsedCatalogBundle b = M3uParserService::_parseM3uBytes("bench", bytes);
        const double s = t.nsecsElapsed() / 1e9;
        std::printf("INFO m3u_parse run %d: %.3f s\n", i + 1, s);
        best = std::min(best, s);
        entries = entryCount(b);
    }
    const double rate = entries / best;
    std::printf("INFO m3u_parse %lld entries in %.3f s: %.0f entries/s\n", static_cast<long long>(entries),
                best, rate);
    bool ok = false;
    const double peer = peerRate.toDouble(&ok);
    if (!ok || peer <= 0) {
        bench::skip("m3u_parse_vs_node", "node or npm missing, or no peer package installed");
        return 0;
    }
    bench::report("m3u_parse_vs_node", rate / peer, "x", ">=", kRatioTarget);
    return 0;
}

QString opt(const OptText &t)
{
    return t ? u'[' + *t + u']' : QStringLiteral("-");
}

// Every record, one line each, in list order: compares two builds of the parser on the same input.
int dump(const QString &path)
{
    const ParsedCatalogBundle b = M3uParserService::_parseM3uBytes("bench", readFile(path));
    QTextStream out(stdout);
    for (const MediaCategory &c : b.categories)
        out << "cat|" << c.sourceId << '|' << c.categoryId << '|' << int(c.kind) << '|' << c.name << '|'
            << c.sortOrder << '\n';
    for (const ChannelItem &c : b.channels)
        out << "live|" << c.sourceId << '|' << c.streamId << '|' << c.categoryId << '|' << c.name << '|'
            << c.streamUrl << '|' << opt(c.logoUrl) << '|' << opt(c.epgChannelId) << '|' << c.channelNumber
            << '\n';
    for (const VodItem &m : b.movies)
        out << "movie|" << m.sourceId << '|' << m.streamId << '|' << m.categoryId << '|' << m.name << '|'
            << m.streamUrl << '|' << opt(m.posterUrl) << '|' << opt(m.rating) << '|'
            << opt(m.containerExtension) << '|' << m.addedAt << '\n';
    for (const SeriesItem &s : b.series)
        out << "series|" << s.sourceId << '|' << s.seriesId << '|' << s.categoryId << '|' << s.name << '|'
            << opt(s.posterUrl) << '|' << s.lastModified << '\n';
    for (const M3uEpisodeRecord &e : b.episodes)
        out << "ep|" << e.sourceId << '|' << e.seriesId << '|' << e.episodeId << '|' << e.seasonNumber << '|'
            << e.episodeNumber << '|' << e.title << '|' << e.streamUrl << '|' << opt(e.thumbnailUrl) << '\n';
    out << "flags|" << b.hasLive << b.hasMovies << b.hasSeries << '\n';
    return 0;
}

int memory(const QString &path)
{
    const ParsedCatalogBundle b = M3uParserService::_parseM3uBytes("bench", readFile(path));
    std::printf("INFO m3u_memory %lld entries\n", static_cast<long long>(entryCount(b)));
    bench::report("m3u_parse_peak_rss", bench::peakRssMb(), "MB", "<=", kRssTargetMb);
    return 0;
}

#ifdef ORVANE_HAVE_TEST_PANEL
QCoro::Task<QString> downloadAndStore(MediaSource source, AppDatabase *db, qsizetype *entries)
{
    try {
        co_await db->upsertSource(source);
        QElapsedTimer t;
        t.start();
        ParsedCatalogBundle bundle = co_await M3uParserService::parseFromSource(source);
        *entries = entryCount(bundle);
        std::printf("INFO m3u_end_to_end download and parse %.3f s\n", t.nsecsElapsed() / 1e9);
        co_await db->replaceCatalogForSource(source.id, std::move(bundle));
        co_return QString::number(t.nsecsElapsed() / 1e9, 'f', 6);
    } catch (const AppError &e) {
        co_return QStringLiteral("error: ") + e.message();
    }
}

// The download alone, for the split of the end-to-end figure.
QCoro::Task<double> downloadOnly(QUrl url)
{
    QElapsedTimer t;
    t.start();
    try {
        HttpOptions options;
        options.maxBytes = qint64(1) << 30;
        QByteArray body = co_await HttpClient::get(std::move(url), std::move(options));
        co_return body.isEmpty() ? -1.0 : t.nsecsElapsed() / 1e9;
    } catch (const AppError &) {
        co_return -1.0;
    }
}

int endToEnd(const QString &path)
{
    testing::TestPanel panel;
    if (!panel.start())
        return 2;
    panel.setBody("/playlist.m3u", readFile(path), "audio/x-mpegurl");
    QTemporaryDir dir;
    AppDatabase db(dir.filePath("orvane_player.db"));
    MediaSource source;
    source.id = "bench-m3u";
    source.name = "Bench";
    source.type = SourceType::m3uUrl;
    source.createdAt = QDateTime::currentDateTime();
    source.m3uUrl = panel.baseUrl().toString() + "/playlist.m3u";
    qsizetype entries = 0;
    const QString result = QCoro::waitFor(downloadAndStore(source, &db, &entries));
    bool ok = false;
    const double seconds = result.toDouble(&ok);
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(result));
        return 1;
    }
    std::printf("INFO m3u_end_to_end %lld entries stored\n", static_cast<long long>(entries));
    bench::report("m3u_end_to_end", seconds, "s", "<=", kEndToEndTargetS);
    std::printf("INFO m3u_end_to_end_peak_rss %.1f MB\n", bench::peakRssMb());
    std::printf("INFO m3u_download_only %.3f s\n", QCoro::waitFor(downloadOnly(QUrl(*source.m3uUrl))));
    return 0;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == "generate")
        return generate(args.value(2), args.value(3, "200000").toInt());
    if (mode == "speed")
        return speed(args.value(2), args.value(3));
    if (mode == "dump")
        return dump(args.value(2));
    if (mode == "memory")
        return memory(args.value(2));
    if (mode == "e2e") {
#ifdef ORVANE_HAVE_TEST_PANEL
        return endToEnd(args.value(2));
#else
        bench::skip("m3u_end_to_end", "test panel not built");
        return 0;
#endif
    }
    std::fprintf(stderr, "usage: m3u_bench generate|speed|memory|e2e <file> [...]\n");
    return 2;
}
