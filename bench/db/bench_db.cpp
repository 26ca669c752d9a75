/*
 * Benchmarks a database layer against a bare SQLite loop, then times its reads and how long its
 * calls hold up the calling thread. main generates one catalogue and guide, then writeBenchmarks
 * fills fresh files bare.db and ours.db with it unless the mode is --reads-only. --writes-only
 * stops there; otherwise ours.db is reopened for readBenchmarks and then callerBusyBenchmark. The
 * read steps therefore need an ours.db in the same directory, written by this run or a former one.
 * Each result goes to report with its unit, comparator and limit.
 */
#include "app_database.h"
#include "bench_report.h"
#include "catalog_generator.h"
#include "secret_sealer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <time.h>

using namespace orvane;
using namespace orvane::bench;

namespace {

// The one source every row is written under and every query filters by; freshFile saves it first.
const QString kSource = QStringLiteral("bench-source");

// Blocks until the future is done; for QFuture<void> the constexpr branch drops the return, so one
// helper serves both writes and reads.
template <typename T> T wait(QFuture<T> f)
{
    f.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return f.result();
}

// CPU time of the calling thread: time it really worked, without time the scheduler gave to others.
double threadCpuMs()
{
    timespec ts{};
    // Per-thread CPU clock; for example 1 s and 500000 ns become 1000.5 ms.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double msSince(const QElapsedTimer &t)
{
    // Nanoseconds over 1e6, so 2500000 ns reads as 2.5 ms.
    return double(t.nsecsElapsed()) / 1e6;
}

// The baseline: one raw connection with the same pragmas, one prepared statement per table, one transaction.
class BareLoop
{
  public:
    // Opens a file freshFile prepared, so the tables and the source row already exist. A negative
    // cache_size is in KiB, so -65536 gives 64 MiB of page cache.
    explicit BareLoop(const QString &path)
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA cache_size=-65536");
    }
    ~BareLoop() { sqlite3_close(m_db); }

    void insertCatalog(const ParsedCatalogBundle &b)
    {
        // IMMEDIATE takes the write lock at once; all five tables go into this one transaction and
        // a single COMMIT at the end.
        exec("BEGIN IMMEDIATE");
        // One statement per table, reused row after row through run's reset and finalized before
        // the next table is prepared.
        sqlite3_stmt *s = prepare("INSERT OR REPLACE INTO categories VALUES (?, ?, ?, ?, ?)");
        for (const MediaCategory &c : b.categories) {
            const QString kind = catalogKindName(c.kind);
            text(s, 1, c.sourceId), text(s, 2, c.categoryId), text(s, 3, kind), text(s, 4, c.name);
            sqlite3_bind_int64(s, 5, c.sortOrder);
            run(s);
        }
        sqlite3_finalize(s);
        s = prepare("INSERT OR REPLACE INTO live_channels VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const ChannelItem &c : b.channels) {
            // The key column gets the normalized EPG id, or NULL when normalizing yields an empty
            // string.
            const QString normalized = EpgProgram::normalizeId(c.epgChannelId.value_or(QString()));
            const OptText key = normalized.isEmpty() ? OptText() : OptText(normalized);
            text(s, 1, c.sourceId), text(s, 2, c.streamId), text(s, 3, c.categoryId), text(s, 4, c.name);
            text(s, 5, c.streamUrl), text(s, 6, c.logoUrl), text(s, 7, c.epgChannelId);
            sqlite3_bind_int64(s, 8, c.channelNumber);
            text(s, 9, key);
            run(s);
        }
        sqlite3_finalize(s);
        s = prepare("INSERT OR REPLACE INTO vod_items VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const VodItem &m : b.movies) {
            text(s, 1, m.sourceId), text(s, 2, m.streamId), text(s, 3, m.categoryId), text(s, 4, m.name);
            text(s, 5, m.streamUrl), text(s, 6, m.posterUrl), text(s, 7, m.rating),
                text(s, 8, m.containerExtension);
            sqlite3_bind_int64(s, 9, m.addedAt);
            const QString key = catalogNameKey(m.name); // bound without a copy: alive until run
            text(s, 10, key);
            run(s);
        }
        sqlite3_finalize(s);
        s = prepare("INSERT OR REPLACE INTO series_items VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const SeriesItem &x : b.series) {
            text(s, 1, x.sourceId), text(s, 2, x.seriesId), text(s, 3, x.categoryId), text(s, 4, x.name);
            text(s, 5, x.posterUrl), text(s, 6, x.backdropUrl), text(s, 7, x.plot), text(s, 8, x.castInfo);
            text(s, 9, x.genre), text(s, 10, x.releaseDate), text(s, 11, x.rating);
            sqlite3_bind_int64(s, 12, x.lastModified);
            // Kept in a local for the same reason as the movie key: the bound UTF-16 must live
            // until run.
            const QString key = catalogNameKey(x.name);
            text(s, 13, key);
            run(s);
        }
        sqlite3_finalize(s);
        s = prepare("INSERT OR REPLACE INTO m3u_episodes VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (const M3uEpisodeRecord &e : b.episodes) {
            text(s, 1, e.sourceId), text(s, 2, e.seriesId), text(s, 3, e.episodeId);
            sqlite3_bind_int64(s, 4, e.seasonNumber);
            sqlite3_bind_int64(s, 5, e.episodeNumber);
            text(s, 6, e.title), text(s, 7, e.streamUrl), text(s, 8, e.thumbnailUrl);
            run(s);
        }
        sqlite3_finalize(s);
        exec("COMMIT");
    }

    void insertGuide(const QList<EpgProgram> &guide)
    {
        exec("BEGIN IMMEDIATE");
        // Unlike the catalogue tables, a programme whose key already exists is skipped, not
        // replaced.
        sqlite3_stmt *s = prepare("INSERT OR IGNORE INTO epg_programs VALUES (?, ?, ?, ?, ?, ?)");
        for (const EpgProgram &p : guide) {
            text(s, 1, p.sourceId), text(s, 2, p.channelId);
            sqlite3_bind_int64(s, 3, p.startMs);
            sqlite3_bind_int64(s, 4, p.stopMs);
            text(s, 5, p.title), text(s, 6, p.description);
            run(s);
        }
        sqlite3_finalize(s);
        exec("COMMIT");
    }

  private:
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
        return s;
    }
    static int text(sqlite3_stmt *s, int i, const QString &v)
    {
        // SQLITE_STATIC makes SQLite use the pointer without copying, so the QString must outlive
        // sqlite3_step; the length is in bytes, two per UTF-16 unit.
        return sqlite3_bind_text16(s, i, v.utf16(), int(v.size() * 2), SQLITE_STATIC);
    }
    static int text(sqlite3_stmt *s, int i, const OptText &v)
    {
        // An empty OptText binds NULL, an engaged one binds its text.
        return v ? text(s, i, *v) : sqlite3_bind_null(s, i);
    }
    static void run(sqlite3_stmt *s)
    {
        // Any result other than DONE is only reported, and the loop goes on; reset readies the
        // statement for the next row while old bindings stay until rebound.
        if (sqlite3_step(s) != SQLITE_DONE)
            std::fprintf(stderr, "bare insert failed\n");
        sqlite3_reset(s);
    }
    sqlite3 *m_db = nullptr;
};

// A database file with the schema and the source in place and nothing else.
QString freshFile(const QDir &dir, const QString &name, const std::shared_ptr<SecretSealer> &sealer)
{
    const QString path = dir.filePath(name);
    // Removes the database and its WAL and shared-memory files so nothing from a former run
    // remains.
    for (const QString &suffix : {QString(), QString("-wal"), QString("-shm")})
        QFile::remove(path + suffix);
    // This connection closes when the function returns, so the caller opens the file on its own.
    AppDatabase db(path, sealer);
    // Catalogue and guide writes belong to a saved source.
    wait(db.upsertSource(MediaSource{
        .id = kSource, .name = kSource, .type = SourceType::m3uUrl, .createdAt = fromEpochMs(0)}));
    return path;
}

// Median time of a call, from the call to its finished result.
template <typename Call> double medianMs(Call call, int runs = 15)
{
    call(); // warm statement cache and pages
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        call();
        times.push_back(msSince(t));
    }
    std::sort(times.begin(), times.end());
    // The middle element after sorting; with the default 15 runs that is index 7.
    return times[times.size() / 2];
}

void writeBenchmarks(const QDir &dir, const GeneratedCatalog &data,
                     const std::shared_ptr<SecretSealer> &sealer)
{
    // Each starts huge so the first std::min takes the measured value; every figure is the best of
    // two rounds on freshly made files.
    double bestBareCatalog = 1e18, bestOursCatalog = 1e18, bestBareGuide = 1e18, bestOursGuide = 1e18;
    double bestAgainCatalog = 1e18, bestAgainGuide = 1e18;
    for (int round = 0; round < 2; ++round) {
        {
            const QString path = freshFile(dir, "bare.db", sealer);
            // Scoped, so the raw connection closes before the AppDatabase round starts.
            BareLoop bare(path);
            QElapsedTimer t;
            t.start();
            bare.insertCatalog(data.bundle);
            bestBareCatalog = std::min(bestBareCatalog, msSince(t));
            t.restart();
            bare.insertGuide(data.guide);
            bestBareGuide = std::min(bestBareGuide, msSince(t));
        }
        {
            // ours.db stays on disk after the loop; main reopens it for the read benchmarks.
            AppDatabase db(freshFile(dir, "ours.db", sealer), sealer);
            QElapsedTimer t;
            t.start();
            wait(db.replaceCatalogForSource(kSource, data.bundle));
            bestOursCatalog = std::min(bestOursCatalog, msSince(t));
            t.restart();
            wait(db.replaceEpg(kSource, data.guide));
            bestOursGuide = std::min(bestOursGuide, msSince(t));
            // A later sync of the same source: every stored row goes first.
            t.restart();
            // The same data again onto a filled file times replacing, not just inserting; these
            // two figures are printed but not reported.
            wait(db.replaceCatalogForSource(kSource, data.bundle));
            bestAgainCatalog = std::min(bestAgainCatalog, msSince(t));
            t.restart();
            wait(db.replaceEpg(kSource, data.guide));
            bestAgainGuide = std::min(bestAgainGuide, msSince(t));
        }
    }
    std::printf(
        "INFO replaceCatalogForSource %.0f ms, bare loop %.0f ms; replaceEpg %.0f ms, bare loop %.0f ms\n",
        bestOursCatalog, bestBareCatalog, bestOursGuide, bestBareGuide);
    std::printf("INFO replacing a stored catalogue: replaceCatalogForSource %.0f ms, replaceEpg %.0f ms\n",
                bestAgainCatalog, bestAgainGuide);
    // Ours may take at most 1.3 times the bare loop: 650 ms against 500 ms gives 1.3 and still
    // passes.
    report("db_replace_catalog_vs_bare_ratio", bestOursCatalog / bestBareCatalog, "x", "<=", 1.3);
    report("db_replace_epg_vs_bare_ratio", bestOursGuide / bestBareGuide, "x", "<=", 1.3);
}

void readBenchmarks(AppDatabase &db, const GeneratedCatalog &data)
{
    // Needs at least one channel and one movie; taking categories from real rows makes each
    // category filter match at least one row.
    const QString liveCat = data.bundle.channels[0].categoryId;
    const QString movieCat = data.bundle.movies[0].categoryId;
    const auto none = std::nullopt;
    report("db_live_first_page_all_ms",
           medianMs([&] { wait(db.getLiveChannels(kSource, none, {}, false, 0)); }), "ms", "<=", 5);
    report("db_live_first_page_category_ms",
           medianMs([&] { wait(db.getLiveChannels(kSource, liveCat, {}, false, 0)); }), "ms", "<=", 5);
    // The same sort string goes to both the unfiltered and the category query, giving two reports
    // per sort.
    for (const char *sort : {"newest", "rating", "az"}) {
        report(std::string("db_vod_first_page_all_") + sort + "_ms",
               medianMs([&] { wait(db.getVodItems(kSource, none, {}, false, 0, none, sort)); }), "ms",
               "<=", 5);
        report(std::string("db_vod_first_page_category_") + sort + "_ms",
               medianMs([&] { wait(db.getVodItems(kSource, movieCat, {}, false, 0, none, sort)); }), "ms",
               "<=", 5);
    }
    // A term no movie name contains: the whole table is read, the worst case for LIKE.
    for (const char *sort : {"newest", "rating", "az"}) {
        report(std::string("db_vod_search_150k_no_match_") + sort + "_ms",
               medianMs([&] { wait(db.getVodItems(kSource, none, {}, false, 0, QString("zzqx"), sort)); }),
               "ms", "<=", 60);
    }
    // Same three sorts and 60 ms limit as the no-match search, with the term the report names as
    // common.
    for (const char *sort : {"newest", "rating", "az"}) {
        report(std::string("db_vod_search_150k_common_") + sort + "_ms",
               medianMs([&] { wait(db.getVodItems(kSource, none, {}, false, 0, QString("gold"), sort)); }),
               "ms", "<=", 60);
    }
    report("db_category_item_counts_live_ms",
           medianMs([&] { wait(db.getCategoryItemCounts(kSource, CatalogKind::live)); }), "ms", "<=", 60);
    report("db_category_item_counts_movie_ms",
           medianMs([&] { wait(db.getCategoryItemCounts(kSource, CatalogKind::movie)); }), "ms", "<=", 60);
    // Ids ch0.example, ch5.example and so on to ch995.example: 200 in steps of five.
    QStringList ids;
    for (int i = 0; i < 200; ++i)
        ids << QStringLiteral("ch%1.example").arg(i * 5);
    report("db_now_next_200_channels_ms", medianMs([&] { wait(db.getNowNext(kSource, ids, data.nowMs)); }),
           "ms", "<=", 10);
    // One untimed call just to print how many rows come back.
    const auto withEpg = wait(db.getLiveChannelsWithEpg(kSource, none, {}, data.nowMs));
    std::printf("INFO getLiveChannelsWithEpg returned %lld channels\n", qint64(withEpg.size()));
    report("db_live_with_epg_ms",
           medianMs([&] { wait(db.getLiveChannelsWithEpg(kSource, none, {}, data.nowMs)); }), "ms", "<=", 50);
}

// How long each call keeps the calling thread busy while a full replacement runs on the worker.
void callerBusyBenchmark(AppDatabase &db, const GeneratedCatalog &data)
{
    double longest = 0;
    int calls = 0;
    QElapsedTimer t;
    t.start();
    QFuture<void> replacement = db.replaceCatalogForSource(kSource, data.bundle);
    // The time for replaceCatalogForSource itself to hand back its future counts toward the
    // longest.
    longest = msSince(t);
    const double first = longest;
    double longestCpu = 0;
    std::vector<double> times;
    times.reserve(100'000);
    // Measures wall time from the call until its future is returned, not until it finishes, plus
    // the thread CPU used meanwhile; the future is returned so the last page can be kept.
    auto timed = [&](auto call) {
        const double cpu0 = threadCpuMs();
        t.restart();
        auto future = call();
        times.push_back(msSince(t));
        longestCpu = std::max(longestCpu, threadCpuMs() - cpu0);
        return future;
    };
    QFuture<QList<VodItem>> lastPage;
    // Three calls then a 5 ms sleep per round, for as long as the replacement runs.
    while (!replacement.isFinished()) {
        lastPage = timed(
            [&] { return db.getVodItems(kSource, std::nullopt, {}, false, 0, QString("gold"), "rating"); });
        timed([&] { return db.getLiveChannels(kSource, std::nullopt, {}, false, 0); });
        timed([&] { return db.getCatalogCounts(kSource); });
        calls += 3;
        QThread::msleep(5); // a busy screen: three requests every few milliseconds
    }
    std::sort(times.begin(), times.end());
    // The overall worst includes the first call's time; with 300 samples p99 is index 297 and
    // p99.9 index 299.
    longest = std::max(longest, times.empty() ? 0.0 : times.back());
    if (!times.empty())
        std::printf("INFO caller time per call: first %.4f ms, median %.4f ms, p99 %.4f ms, p99.9 %.4f ms, "
                    "max %.4f ms; longest on-CPU %.4f ms\n",
                    first, times[times.size() / 2], times[times.size() * 99 / 100],
                    times[times.size() * 999 / 1000], times.back(), longestCpu);
    // Both futures finish before returning, so no queued work remains when main ends and db is
    // destroyed.
    replacement.waitForFinished();
    lastPage.waitForFinished();
    std::printf("INFO %d calls issued during the replacement\n", calls);
    // Strictly under 1 ms of wall time for the slowest call, the first one included.
    report("db_caller_thread_busy_max_ms", longest, "ms", "<", 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // First argument is the directory for the database files and key, the temp directory by
    // default; the second is the mode.
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath());
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const bool readsOnly = mode == "--reads-only"; // reuse ours.db from a former run
    // One sealer, keyed from a file in the same directory, is shared by every database opened
    // here.
    auto sealer = std::make_shared<SecretSealer>(dir.filePath("bench.key"));
    QElapsedTimer gen;
    gen.start();
    const GeneratedCatalog data = generateCatalog(kSource);
    std::printf(
        "INFO generated %lld channels, %lld movies, %lld series, %lld episodes, %lld programmes in %.0f ms\n",
        qint64(data.bundle.channels.size()), qint64(data.bundle.movies.size()),
        qint64(data.bundle.series.size()), qint64(data.bundle.episodes.size()), qint64(data.guide.size()),
        msSince(gen));

    // --reads-only skips writing and relies on the ours.db already in the directory.
    if (!readsOnly)
        writeBenchmarks(dir, data, sealer);
    if (mode == "--writes-only")
        return 0;
    AppDatabase db(dir.filePath("ours.db"), sealer);
    readBenchmarks(db, data);
    callerBusyBenchmark(db, data);
    return 0;
}
