/*
 * Makes synthetic Xtream panel answers and measures the mapping and syncing of them. The first
 * argument picks one mode per process. "generate" writes the live, movie and series lists and
 * three category lists into a folder, and "map" and "sync" read that folder back, so "generate"
 * must run first. "map" times the mapping of the three lists against a node rate given as an
 * argument. "memory" measures the peak RSS of mapping one list. "sync" fetches and stores over the
 * in-process test panel. "endless" syncs against answers that never end. Modes that report peak
 * RSS run alone, so their figure holds no other mode's memory.
 */
#include "app_database.h"
#include "app_error.h"
#include "bench_report.h"
#include "catalog_sync_service.h"
#include "net_timings.h"
#include "secret_sealer.h"
#include "wait_for.h"
#include "xtream_api_service.h"
#ifdef ORVANE_HAVE_TEST_PANEL
#include "test_panel.h"
using orvane::testing::TestPanel;
#endif

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace orvane;

namespace {

// 30,000 + 150,000 + 20,000 = 200,000 items in all; every item gets a category id from 1 to
// kCategories.
constexpr int kLive = 30000, kMovies = 150000, kSeries = 20000, kCategories = 40;
// Only handed to _buildBundle as the server URL by the "map" and "memory" modes.
const QString kServer = QStringLiteral("http://panel.example:8080");

// Writes panel-like answers with the quirks real panels have: numbers as strings, null, "N/A", missing keys,
// backdrop_path as a list, an empty list or a string.
class Generator
{
  public:
    // A seeded mt19937 makes every choice below, so the same seed writes the same files byte for
    // byte.
    explicit Generator(unsigned seed) : m_random(seed) {}

    std::string live(int i)
    {
        // num and stream_id both go through number(), so about a third of them are quoted strings;
        // the EPG id is a quoted name, null or an empty string, with equal odds.
        std::string s = "{\"num\":" + number(i) + ",\"name\":\"" + word() + " " + word() + " HD " +
                        std::to_string(i) + "\",\"stream_type\":\"live\",\"stream_id\":" + number(i) +
                        ",\"stream_icon\":" + icon("logos", i) +
                        ",\"epg_channel_id\":" + pick({"\"" + word() + ".uk\"", "null", "\"\""}) +
                        ",\"added\":\"1600000000\",\"is_adult\":\"0\",";
        s += category() +
             ",\"custom_sid\":\"\",\"tv_archive\":0,\"direct_source\":\"\",\"tv_archive_duration\":0}";
        return s;
    }

    std::string movie(int i)
    {
        // The movie stream_id is offset by kLive, so movie ids start after the live ids. rating
        // and container_extension each appear only when roll(10) is non-zero, which is in about
        // nine items of ten.
        std::string s = "{\"num\":" + std::to_string(i) + ",\"name\":\"" + word() + " " + word() + " (" +
                        std::to_string(1980 + roll(44)) +
                        ")\",\"stream_type\":\"movie\",\"stream_id\":" + number(kLive + i) +
                        ",\"stream_icon\":" + icon("posters", i) + ",";
        if (roll(10))
            s += "\"rating\":" + pick({"\"" + decimal() + "\"", decimal(), "\"N/A\"", "null", "\"\"", "0"}) +
                 ",";
        s += "\"rating_5based\":3.5,\"added\":" + pick({"\"1600000000\"", "1600000000", "null"}) +
             ",\"is_adult\":\"0\"," + category() + ",";
        if (roll(10))
            s += "\"container_extension\":" + pick({"\"mkv\"", "\"mp4\"", "\"avi\"", "null"}) + ",";
        s += "\"custom_sid\":null,\"direct_source\":\"\"}";
        return s;
    }

    std::string series(int i)
    {
        // The 30-word plot makes series entries much longer than live or movie entries.
        // backdrop_path comes in four shapes: a list with one URL, an empty list, a bare string or
        // null.
        std::string s = "{\"num\":" + std::to_string(i) + ",\"name\":\"" + word() + " " + word() +
                        "\",\"series_id\":" + number(i) + ",\"cover\":" + icon("covers", i) + ",\"plot\":\"";
        for (int w = 0; w < 30; ++w)
            s += word() + " ";
        s += "\",\"cast\":\"" + word() + " " + word() + ", " + word() + "\",\"director\":\"" + word() +
             "\",\"genre\":" + pick({"\"Drama\"", "\"N/A\"", "null"}) + ",\"releaseDate\":\"2019-05-0" +
             std::to_string(1 + roll(9)) + "\",\"last_modified\":" + pick({"\"1600000000\"", "1600000000"}) +
             ",\"rating\":" + pick({"\"" + decimal() + "\"", "8", "\"N/A\""}) + ",\"rating_5based\":4,";
        s += "\"backdrop_path\":" +
             pick({"[\"https://img.example/b/" + std::to_string(i) + ".jpg\"]", "[]",
                   "\"https://img.example/b/" + std::to_string(i) + ".jpg\"", "null"}) +
             ",\"youtube_trailer\":\"\",\"episode_run_time\":\"45\"," + category() + "}";
        return s;
    }

    std::string categories(int offset)
    {
        // Category ids run from offset + 1 to offset + kCategories, so the three lists written by
        // generate() hold 1–40, 101–140 and 201–240.
        std::string s = "[";
        for (int i = 1; i <= kCategories; ++i)
            s += std::string(i > 1 ? "," : "") + "{\"category_id\":\"" + std::to_string(offset + i) +
                 "\",\"category_name\":\"" + word() + "\",\"parent_id\":0}";
        return s + "]";
    }

  private:
    // A value from 0 to n − 1; n must be positive.
    int roll(int n) { return int(m_random() % unsigned(n)); }
    std::string pick(std::initializer_list<std::string> options)
    {
        // Returns a copy of one of the options, each chosen with equal odds.
        return *(options.begin() + roll(int(options.size())));
    }
    // One number in three comes out quoted, like the panels that send numbers as strings.
    std::string number(int n) { return roll(3) == 0 ? "\"" + std::to_string(n) + "\"" : std::to_string(n); }
    std::string decimal() { return std::to_string(1 + roll(9)) + "." + std::to_string(roll(10)); }
    std::string word()
    {
        static const char *words[] = {"Alpha",  "Night", "River",  "Storm",  "Golden", "Silent",
                                      "City",   "Blue",  "Empire", "Winter", "Echo",   "Crown",
                                      "Shadow", "Ocean", "Fire",   "Star"};
        return words[roll(16)];
    }
    std::string icon(const char *kind, int i)
    {
        return pick({"\"https://img.example/" + std::string(kind) + "/" + std::to_string(i) + ".jpg\"",
                     "\"N/A\"", "\"\"",
                     "\"https://img.example/" + std::string(kind) + "/w600/" + std::to_string(i) + ".png\""});
    }
    std::string category()
    {
        const int id = 1 + roll(kCategories);
        // In one item of twenty the category is an empty list and category_id is missing.
        return roll(20) == 0 ? "\"category_ids\":[]" // category_id missing
                             : "\"category_id\":\"" + std::to_string(id) + "\",\"category_ids\":[" +
                                   std::to_string(id) + "]";
    }

    std::mt19937 m_random;
};

template <typename Item> void writeList(const QString &path, int count, Item item)
{
    // Streams the array straight to the file, so a list is never held in memory as a whole.
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << '[';
    for (int i = 1; i <= count; ++i)
        out << (i > 1 ? "," : "") << item(i);
    out << ']';
}

void generate(const QString &dir, unsigned seed)
{
    Generator g(seed);
    writeList(dir + "/live.json", kLive, [&](int i) { return g.live(i); });
    writeList(dir + "/movies.json", kMovies, [&](int i) { return g.movie(i); });
    writeList(dir + "/series.json", kSeries, [&](int i) { return g.series(i); });
    for (const auto &[name, offset] :
         {std::pair{"live_categories", 0}, {"vod_categories", 100}, {"series_categories", 200}})
        std::ofstream((dir + "/" + name + ".json").toStdString()) << g.categories(offset);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    // Room after the text, as a body appended chunk by chunk has, so the parser needs no padded copy.
    QByteArray bytes;
    // Capacity is the file size plus 128, while the size is exactly the file's length; resizing
    // within the reserved capacity keeps the extra room.
    bytes.reserve(file.size() + 128);
    bytes.resize(file.size());
    file.read(bytes.data(), file.size());
    return bytes;
}

// Runs three timed rounds and keeps the fastest. `items` is recounted each round, so it holds the
// last round's count.
int map(const QString &dir, const QString &nodeRate)
{
    const QByteArray files[3] = {readFile(dir + "/live.json"), readFile(dir + "/movies.json"),
                                 readFile(dir + "/series.json")};
    double best = 1e9;
    qint64 items = 0;
    for (int round = 0; round < 3; ++round) {
        // Bundles are freed after the clock stops, as node frees its objects later in its collector.
        std::vector<ParsedCatalogBundle> bundles;
        QElapsedTimer timer;
        timer.start();
        items = 0;
        for (int i = 0; i < 3; ++i) {
            XtreamApiService::ListAnswers answers;
            // Each list goes into its own slot: 1 for live, 3 for movies and 5 for series, the
            // same order in which sync() registers the files under kListActions. The category
            // slots stay empty.
            answers[std::size_t(1 + 2 * i)] = files[i];
            bundles.push_back(XtreamApiService::_buildBundle("s", kServer, answers));
            items +=
                bundles.back().channels.size() + bundles.back().movies.size() + bundles.back().series.size();
        }
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    // For example, 200,000 items in a best time of 0.5 s give 400,000 items/s; against a node rate
    // of 150,000 that is a ratio of 2.67, which passes the ≥ 2 threshold.
    const double rate = double(items) / best;
    std::printf("INFO xtream_map_items %lld items in %.3f s (%.0f items/s)\n", static_cast<long long>(items),
                best, rate);
    if (nodeRate.isEmpty()) {
        bench::skip("xtream_map_vs_node", "node is not installed");
        return 0;
    }
    std::printf("INFO xtream_map_node %s items/s\n", qPrintable(nodeRate));
    bench::report("xtream_map_vs_node", rate / nodeRate.toDouble(), "x", ">=", 2.0);
    return 0;
}

// VmRSS is given in kB, so dividing by 1024 yields MB; the result is 0 if the line is not found.
double currentRssMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The mapping of one answer alone in this process: peak RSS growth over the RSS just before the answer is
// read, so the answer's bytes count. The answer is read in 64 KiB chunks into the pieces the HTTP sink also
// fills.
int memory(const QString &path)
{
    // Taken before the file is opened, so the growth includes the answer's own bytes as they are
    // read.
    const double before = currentRssMb();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    const double sizeMb = file.size() / 1048576.0;
    json::PiecedBody body;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (qint64 n; (n = file.read(chunk.data(), chunk.size())) > 0;)
        body.append(QByteArrayView(chunk.constData(), n));
    // The read buffer is released before the mapping starts, so the buffer is not held while the
    // mapping runs.
    chunk = QByteArray();
    XtreamApiService::ListBodies answers;
    // Slot 3 is the movie list, so `path` should be a movie answer, and the item count printed is
    // bundle.movies.size().
    answers[3] = std::move(body);
    const auto bundle = XtreamApiService::_buildBundle("s", kServer, std::move(answers));
    const double peak = bench::peakRssMb() - before;
    std::printf(
        "INFO xtream_map_memory answer %.1f MB, %lld items, peak RSS growth %.1f MB (answer read, mapped, "
        "result held), RSS growth at the end %.1f MB\n",
        sizeMb, static_cast<long long>(bundle.movies.size()), peak, currentRssMb() - before);
    // Peak growth over the answer's size: a 60 MB answer with 120 MB of growth gives 2.0, which is
    // within the 2.5 limit.
    bench::report("xtream_map_peak_memory", peak / sizeMb, "x_answer", "<=", 2.5);
    return 0;
}

int sync(const QString &dir)
{
#ifdef ORVANE_HAVE_TEST_PANEL
    testing::TestPanel panel;
    if (!panel.start())
        qFatal("test panel did not start");
    // The order must match kListActions, because file i is served under action i.
    const char *files[6] = {"live_categories",   "live",  "vod_categories", "movies",
                            "series_categories", "series"};
    for (int i = 0; i < 6; ++i)
        panel.setXtreamAnswer(QString::fromLatin1(XtreamApiService::kListActions[std::size_t(i)]),
                              readFile(dir + "/" + files[i] + ".json"));
    QTemporaryDir db;
    AppDatabase database(db.filePath("catalog.db"),
                         std::make_shared<SecretSealer>(db.filePath("secret.key")));
    MediaSource source;
    source.id = QStringLiteral("bench");
    source.name = QStringLiteral("Bench");
    source.type = SourceType::xtream;
    source.createdAt = QDateTime::currentDateTime();
    source.serverUrl = panel.baseUrl().toString();
    source.username = QStringLiteral("u");
    source.password = QStringLiteral("p");
    database.upsertSource(source).waitForFinished();

    QElapsedTimer timer;
    timer.start();
    // Three spans are timed one after another: fetching and mapping, storing that result alone,
    // and then a full syncSource on the same source and database. Only the last span is checked
    // against the 3 s limit.
    const ParsedCatalogBundle fetched = waitForTask(XtreamApiService::fetchFullCatalog(source));
    std::printf("INFO xtream_fetch_and_map %.3f s (six requests over loopback and the mapping)\n",
                timer.nsecsElapsed() / 1e9);
    timer.restart();
    database.replaceCatalogForSource(source.id, fetched).waitForFinished();
    std::printf("INFO xtream_store %.3f s (replaceCatalogForSource alone)\n", timer.nsecsElapsed() / 1e9);
    timer.restart();
    const CatalogCounts counts = waitForTask(CatalogSyncService::syncSource(source, database));
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf(
        "INFO xtream_sync %lld live, %lld movies, %lld series; peak RSS %.0f MB (test panel in process)\n",
        static_cast<long long>(counts.live), static_cast<long long>(counts.movies),
        static_cast<long long>(counts.series), bench::peakRssMb());
    bench::report("xtream_sync_end_to_end", seconds, "s", "<=", 3.0);
    panel.stop();
#else
    Q_UNUSED(dir);
    bench::skip("xtream_sync_end_to_end", "built without tests (no test panel)");
#endif
    return 0;
}

// Peak RSS of a whole sync against a server that never ends its answers: every Xtream list, or the
// playlist. Only the sync's memory budget can end it (the deadlines are pushed out of the way).
int endless(const QString &kind)
{
#ifdef ORVANE_HAVE_TEST_PANEL
    testing::TestPanel panel;
    if (!panel.start())
        qFatal("test panel did not start");
    TestPanel::Knobs endlessKnobs;
    endlessKnobs.endless = true;
    MediaSource source;
    source.id = QStringLiteral("bench");
    source.name = QStringLiteral("Bench");
    source.createdAt = QDateTime::currentDateTime();
    // The M3U body is one complete entry. Each Xtream list gets the same open array, with one item
    // that carries the fields of every list type, before the endless knob keeps the answer going.
    if (kind == u"m3u") {
        panel.setBody(QStringLiteral("/endless.m3u"),
                      "#EXTM3U\n#EXTINF:-1 tvg-id=\"one.uk\" group-title=\"News\",One\nhttp://h/live/1.ts\n");
        panel.setKnobs(QStringLiteral("/endless.m3u"), endlessKnobs);
        source.type = SourceType::m3uUrl;
        source.m3uUrl = panel.baseUrl().toString() + QStringLiteral("/endless.m3u");
    } else {
        for (const char *action : XtreamApiService::kListActions) {
            panel.setXtreamAnswer(QString::fromLatin1(action),
                                  "[\n{\"stream_id\":1,\"name\":\"Endless\",\"series_id\":1,\"category_id\":"
                                  "\"1\",\"category_name\":\"News\"},\n");
            panel.setKnobs(QString::fromLatin1(action), endlessKnobs);
        }
        source.type = SourceType::xtream;
        source.serverUrl = panel.baseUrl().toString();
        source.username = QStringLiteral("u");
        source.password = QStringLiteral("p");
    }
    // Ten minutes is long enough that the deadlines do not end the sync first.
    netTimings().xtreamTimeout = std::chrono::minutes(10);
    netTimings().playlistTimeout = std::chrono::minutes(10);
    QTemporaryDir db;
    AppDatabase database(db.filePath("catalog.db"),
                         std::make_shared<SecretSealer>(db.filePath("secret.key")));
    database.upsertSource(source).waitForFinished();
    QElapsedTimer timer;
    timer.start();
    QString outcome = QStringLiteral("stored");
    // An AppError is the expected outcome once the memory budget stops the sync; its message is
    // printed, and the peak RSS is checked against 1024 MB whether or not the sync threw.
    try {
        waitForTask(CatalogSyncService::syncSource(source, database));
    } catch (const AppError &error) {
        outcome = error.message();
    }
    std::printf("INFO sync_endless_%s ended after %.1f s: %s\n", qPrintable(kind), timer.nsecsElapsed() / 1e9,
                qPrintable(outcome));
    bench::report("sync_endless_" + kind.toStdString() + "_peak_rss", bench::peakRssMb(), "MB", "<", 1024);
    panel.stop();
#else
    bench::skip("sync_endless_" + kind.toStdString() + "_peak_rss", "built without tests (no test panel)");
#endif
    return 0;
}

} // namespace

// A missing argument comes back as an empty string, so "generate" without a seed uses seed 0, and
// "map" without a node rate reports a skip. An unknown mode is fatal.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == u"generate")
        generate(args.value(2), args.value(3).toUInt());
    else if (mode == u"map")
        return map(args.value(2), args.value(3));
    else if (mode == u"memory")
        return memory(args.value(2));
    else if (mode == u"sync")
        return sync(args.value(2));
    else if (mode == u"endless")
        return endless(args.value(2));
    else
        qFatal("usage: xtream_bench generate|map|memory|sync|endless <dir, file or xtream|m3u> [arg]");
    return 0;
}
