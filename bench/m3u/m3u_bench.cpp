/*
 * Runs one M3U benchmark per invocation, chosen in main. generate writes a seeded playlist, and
 * the other modes read it. speed and memory time and measure M3uParserService::_parseM3uBytes on
 * that playlist. dump prints every parsed record so that two parser builds can be compared. e2e
 * serves the file from the test panel and times the whole catalogue sync against its stages run
 * alone. Results go through bench::report against the targets below, or through bench::skip when a
 * comparison cannot run.
 */
#include "app_database.h"
#include "app_error.h"
#include "bench_report.h"
#include "catalog_sync_service.h"
#include "http_client.h"
#include "m3u_parser_service.h"
#include "m3u_playlist_generator.h"
#include "wait_for.h"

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

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orvane;

namespace {

// The targets: parsing at least 2.5 times the peer rate, at most 250 MB peak for one parse, at
// most 1.5 s for the end-to-end sync, and an end-to-end time no longer than the sum of its stages
// alone.
constexpr double kRatioTarget = 2.5;
constexpr double kRssTargetMb = 250;
constexpr double kEndToEndTargetS = 1.5;
constexpr double kStagesRatioTarget = 1.0;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing input ends the process with exit code 2 instead of returning.
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return f.readAll();
}

qsizetype entryCount(const ParsedCatalogBundle &b)
{
    // Only channels, movies and episodes are counted; series and categories are not.
    return b.channels.size() + b.movies.size() + b.episodes.size();
}

int generate(const QString &path, int entries)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return 2;
    // The seed is fixed, so the same entry count always gives the same playlist.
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
        // Each run parses the same bytes, so the count from the last run stands for all five.
        entries = entryCount(b);
    }
    // For example, 200,000 entries in a best time of 0.4 s give 500,000 entries per second.
    const double rate = entries / best;
    std::printf("INFO m3u_parse %lld entries in %.3f s: %.0f entries/s\n", static_cast<long long>(entries),
                best, rate);
    bool ok = false;
    const double peer = peerRate.toDouble(&ok);
    // A missing or non-positive peer rate is reported as a skip, not a failure.
    if (!ok || peer <= 0) {
        bench::skip("m3u_parse_vs_node", "node or npm missing, or no peer package installed");
        return 0;
    }
    bench::report("m3u_parse_vs_node", rate / peer, "x", ">=", kRatioTarget);
    return 0;
}

QString opt(const OptText &t)
{
    // The brackets tell an empty value ("[]") apart from an absent one ("-") in the dump.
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
    // The peak covers reading the whole file into memory as well as the parse.
    bench::report("m3u_parse_peak_rss", bench::peakRssMb(), "MB", "<=", kRssTargetMb);
    return 0;
}

#ifdef ORVANE_HAVE_TEST_PANEL
// Per-run timings in seconds; a negative value marks a failed run.
double median(std::vector<double> values)
{
    // values is taken by copy, so sorting leaves the caller's order alone. With five runs, index 2
    // is the middle value; with an even count, the upper of the two middle values is taken.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Linux: "5" resets the peak resident size, so each end-to-end run is measured on its own.
void resetPeakRss()
{
    // Where the file cannot be opened, as outside Linux, the peak keeps growing across runs.
    std::FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return;
    std::fputs("5", f);
    std::fclose(f);
}

MediaSource benchSource(const QUrl &playlist)
{
    MediaSource source;
    source.id = "bench-m3u";
    source.name = "Bench";
    source.type = SourceType::m3uUrl;
    source.createdAt = QDateTime::currentDateTime();
    source.m3uUrl = playlist.toString();
    return source;
}

// The app's path: download, parse and store through the catalogue sync into a database holding the source.
QCoro::Task<double> syncOnce(MediaSource source, AppDatabase *db, CatalogCounts *counts)
{
    // The source is saved before the timer starts, so only CatalogSyncService::syncSource is
    // timed. Its counts go out through counts, and an AppError becomes -1.
    try {
        co_await db->upsertSource(source);
        QElapsedTimer t;
        t.start();
        *counts = co_await CatalogSyncService::syncSource(source, *db);
        co_return t.nsecsElapsed() / 1e9;
    } catch (const AppError &e) {
        std::fprintf(stderr, "sync: %s\n", qPrintable(e.message()));
        co_return -1.0;
    }
}

QCoro::Task<double> downloadOnly(QUrl url, QByteArray *body)
{
    QElapsedTimer t;
    t.start();
    try {
        HttpOptions options;
        // Bodies up to 1 GiB (2^30 bytes) are allowed; an empty body counts as a failed download.
        options.maxBytes = qint64(1) << 30;
        *body = co_await HttpClient::get(std::move(url), std::move(options));
        co_return body->isEmpty() ? -1.0 : t.nsecsElapsed() / 1e9;
    } catch (const AppError &e) {
        std::fprintf(stderr, "download: %s\n", qPrintable(e.message()));
        co_return -1.0;
    }
}

QCoro::Task<double> writeOnly(MediaSource source, AppDatabase *db, ParsedCatalogBundle bundle)
{
    try {
        // As in syncOnce, the source is saved untimed and only replaceCatalogForSource is
        // measured.
        co_await db->upsertSource(source);
        QElapsedTimer t;
        t.start();
        co_await db->replaceCatalogForSource(source.id, std::move(bundle));
        co_return t.nsecsElapsed() / 1e9;
    } catch (const AppError &e) {
        std::fprintf(stderr, "write: %s\n", qPrintable(e.message()));
        co_return -1.0;
    }
}

// Five rounds of: one end-to-end sync, then its stages alone (download, parse, write), each into a new
// database file. The ratio is taken per round (the end-to-end time over the sum of the same round's stages),
// so load on the shared machine weighs on both sides of it; its median is reported.
int endToEnd(const QString &path)
{
    testing::TestPanel panel;
    if (!panel.start())
        return 2;
    // The playlist is served from memory at /playlist.m3u with an M3U content type.
    panel.setBody("/playlist.m3u", readFile(path), "audio/x-mpegurl");
    const QUrl url(panel.baseUrl().toString() + "/playlist.m3u");
    const MediaSource source = benchSource(url);
    std::vector<double> e2e, download, parse, write, ratio;
    double firstPeakMb = 0, peakMb = 0;
    for (int run = 0; run < 5; ++run) {
        {
            QTemporaryDir dir;
            AppDatabase db(dir.filePath("orvane_player.db"));
            CatalogCounts counts{};
            // The peak is reset right before each sync, so peakMb ends as the highest single sync
            // and firstPeakMb as that of run 0.
            resetPeakRss();
            const double s = waitForTask(syncOnce(source, &db, &counts));
            peakMb = std::max(peakMb, bench::peakRssMb());
            if (run == 0)
                firstPeakMb = peakMb;
            if (s < 0)
                return 1;
            e2e.push_back(s);
            if (run == 0)
                std::printf("INFO m3u_end_to_end stored %lld channels, %lld movies, %lld series\n",
                            static_cast<long long>(counts.live), static_cast<long long>(counts.movies),
                            static_cast<long long>(counts.series));
        }
        QByteArray body;
        const double d = waitForTask(downloadOnly(url, &body));
        if (d < 0)
            return 1;
        download.push_back(d);
        QElapsedTimer t;
        t.start();
        ParsedCatalogBundle bundle = M3uParserService::_parseM3uBytes(source.id, body);
        parse.push_back(t.nsecsElapsed() / 1e9);
        // Releasing the body before the write keeps the downloaded bytes out of the write stage's
        // memory.
        body = {};
        QTemporaryDir dir;
        // The write gets a new database file, so it starts as empty as the one the sync used.
        AppDatabase db(dir.filePath("orvane_player.db"));
        const double w = waitForTask(writeOnly(source, &db, std::move(bundle)));
        if (w < 0)
            return 1;
        write.push_back(w);
        // For example, a sync of 1.2 s against stages of 0.2, 0.4 and 0.5 s gives 1.2 / 1.1 ≈
        // 1.09, above the 1.0 target.
        ratio.push_back(e2e.back() / (d + parse.back() + w));
        std::printf("INFO m3u_end_to_end run %d: %.3f s (alone: download %.3f, parse %.3f, write %.3f)\n",
                    run + 1, e2e.back(), d, parse.back(), w);
    }
    const double e2eMedian = median(e2e);
    // The sum of stage medians is only printed; the reported ratio is the median of the per-round
    // ratios.
    const double stages = median(download) + median(parse) + median(write);
    std::printf("INFO m3u_end_to_end median %.3f s, spread %.3f-%.3f s over %zu runs\n", e2eMedian,
                *std::min_element(e2e.begin(), e2e.end()), *std::max_element(e2e.begin(), e2e.end()),
                e2e.size());
    std::printf("INFO m3u_stages_alone median download %.3f s, parse %.3f s, write %.3f s, sum %.3f s\n",
                median(download), median(parse), median(write), stages);
    bench::report("m3u_end_to_end", e2eMedian, "s", "<=", kEndToEndTargetS);
    bench::report("m3u_end_to_end_vs_stages_ratio", median(ratio), "x", "<=", kStagesRatioTarget);
    // The first run starts from a fresh process, as one sync in the application; later runs start from the
    // heap the earlier rounds left behind.
    std::printf("INFO m3u_end_to_end_peak_rss %.1f MB (first run), %.1f MB (highest run)\n", firstPeakMb,
                peakMb);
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
    // Unknown modes exit 2 after the usage line.
    std::fprintf(stderr, "usage: m3u_bench generate|speed|memory|e2e <file> [...]\n");
    return 2;
}
