/*
 * Runs one EPG benchmark per invocation, chosen by the first argument in main, and reports through
 * bench::report or bench::skip. The modes share state through files in a data folder: generate
 * writes two XMLTV guides, the clock it used (now_ms) and each guide's programme count, which
 * parse and parse-peak read back, so generate must run first. serve and sync run in two processes;
 * serve publishes its port in a file, and that port is passed to sync. sync and parse-peak each
 * write a peak memory figure, and the memory mode later divides two of them. hostile and
 * guide-open build their input in memory.
 */
#include "app_database.h"
#include "app_error.h"
#include "bench_report.h"
#include "epg_sync_service.h"
#include "guide_generator.h"
#include "wait_for.h"
#include "xmltv_parser.h"

#include "secret_sealer.h"

#ifdef ORVANE_HAVE_TEST_PANEL
#include "test_panel.h"
#endif

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>

using namespace orvane;

namespace {

constexpr qint64 kHour = 3'600'000;

// One generated guide: name is the base of its files (name.xml, name.xml.gz, name.count), and
// channels and days go into the GuideShape.
struct Guide
{
    const char *name;
    int channels;
    int days;
};
constexpr Guide kGuides[] = {{"guide_1000x7", 1000, 7}, {"guide_2000x14", 2000, 14}};

QString dataFile(const QString &dir, const QString &name)
{
    return dir + u"/"_qs + name;
}

// Returns -1 only when the file cannot be opened. Text that is not a number reads as 0, and a
// fraction is cut toward zero.
qint64 readNumber(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? qint64(f.readAll().trimmed().toDouble()) : -1;
}

// Whole values are written without a fraction and others with three decimals, so 1234.0 becomes
// "1234" and 12.3456 becomes "12.346". Nothing is written when the file cannot be opened.
void writeNumber(const QString &path, double value)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(value == double(qint64(value)) ? QByteArray::number(qint64(value))
                                               : QByteArray::number(value, 'f', 3));
}

// Guides start a day before now, so the 54-hour window around now is full of programmes.
int generate(const QString &dir, quint32 seed)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    writeNumber(dataFile(dir, u"now_ms"_qs), double(now));
    for (const Guide &g : kGuides) {
        // The start is now rounded down to the hour, minus 24 hours: at 10:37 the guide starts at
        // 10:00 the day before.
        bench::GuideShape shape{g.channels, g.days, seed, now / kHour * kHour - 24 * kHour};
        const qint64 count = bench::writeGuide(dataFile(dir, QString::fromLatin1(g.name)), shape);
        if (count < 0)
            return 1;
        // This count, not what the parser returns, is what parse divides by to get its rates.
        writeNumber(dataFile(dir, QString::fromLatin1(g.name) + u".count"_qs), double(count));
    }
    return 0;
}

// Reads the file in network-sized chunks through the streaming reader.
double parseSeconds(const QString &path, qint64 now, qsizetype &kept)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QElapsedTimer timer;
    timer.start();
    // The .xml.gz file goes through the same feed calls as the plain one; no decompression happens
    // in this function.
    XmltvParser parser(u"bench"_qs, now);
    // One 64 KiB buffer is reused for every read, and only its first n bytes are handed to the
    // parser.
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        // Stops at end of file, on a read error (negative n) or when feed refuses more input; in
        // each case finish decides whether the parse failed.
        if (n <= 0)
            break;
        if (!parser.feed(QByteArrayView(chunk.constData(), n)))
            break;
    }
    if (!parser.finish()) {
        std::fprintf(stderr, "parse failed: %s\n", qPrintable(parser.errorString()));
        return -1;
    }
    kept = parser.takeRows().size(); // the form a guide sync keeps and stores
    // The elapsed time covers building the parser, reading, feeding, finishing and taking the
    // rows.
    return double(timer.nsecsElapsed()) / 1e9;
}

int parse(const QString &dir, const QString &pythonRate)
{
    const qint64 now = readNumber(dataFile(dir, u"now_ms"_qs));
    const QString name = QString::fromLatin1(kGuides[0].name);
    // Both rates count every programme in the file. kept, set by whichever run finished last,
    // counts only the rows the parser kept around now.
    const qint64 total = readNumber(dataFile(dir, name + u".count"_qs));
    qsizetype kept = 0;
    // Best of three, as the other parse benchmarks: the first pass also pays for cold caches.
    const auto bestSeconds = [&](const QString &path) {
        double best = -1;
        for (int run = 0; run < 3; ++run) {
            const double seconds = parseSeconds(path, now, kept);
            // A single failed run makes the whole measure -1, and parse then exits with 1.
            if (seconds <= 0)
                return -1.0;
            best = best < 0 ? seconds : std::min(best, seconds);
        }
        return best;
    };
    const double gzSeconds = bestSeconds(dataFile(dir, name + u".xml.gz"_qs));
    const double plainSeconds = bestSeconds(dataFile(dir, name + u".xml"_qs));
    if (gzSeconds <= 0 || plainSeconds <= 0)
        return 1;
    std::printf("INFO %s: %lld programmes, %lld kept in the window\n", qPrintable(name), total,
                static_cast<long long>(kept));
    // For example, 200,000 programmes parsed in 0.5 s give 400,000 programmes per second, against
    // a floor of 250,000.
    const double gzRate = double(total) / gzSeconds;
    bench::report("epg_parse_gz_1000x7_programmes_per_s", gzRate, "prog/s", ">=", 250000);
    bench::report("epg_parse_plain_1000x7_programmes_per_s", double(total) / plainSeconds, "prog/s",
                  ">=", 250000);
    // The comparison rate comes from the second argument. When it is missing, not a number or not
    // positive, the ratio is skipped rather than failed.
    bool ok = false;
    const double python = pythonRate.toDouble(&ok);
    if (!ok || python <= 0)
        bench::skip("epg_parse_gz_vs_python_iterparse", "python3 not available");
    else
        bench::report("epg_parse_gz_vs_python_iterparse", gzRate / python, "x", ">=", 3);
    return 0;
}

// Guides no generator would write but a broken or hostile server can send: attribute values near the
// token cap full of "&", and long runs of stray "<" and "&" in text. Each must read at a steady rate: the
// repair in front of the reader must stay linear however the bytes are arranged.
int hostile()
{
    // This well-formed programme closes each shape, and the check below requires it to be the only
    // row kept. The hostile bytes before it must neither stop the parse nor yield rows.
    const QByteArray programme = "<programme start=\"20240310110000 +0000\" stop=\"20240310130000 +0000\" "
                                 "channel=\"c\"><title>T</title></programme>";
    struct Shape
    {
        const char *name;
        QByteArray xml;
    };
    QByteArray ampersandAttributes = "<tv>";
    // Four elements with a 1,500,000-byte attribute each, about 6 MB in all.
    for (int i = 0; i < 4; ++i)
        ampersandAttributes += "<programme channel=\"" + QByteArray(1500000, '&') + "\"/>";
    ampersandAttributes += programme + "</tv>";
    const Shape shapes[] = {
        {"ampersand_attributes", ampersandAttributes},
        {"less_than_run", "<tv>" + QByteArray(30000000, '<') + programme + "</tv>"},
        {"ampersand_run", "<tv>" + QByteArray(30000000, '&') + programme + "</tv>"},
    };
    for (const Shape &shape : shapes) {
        QElapsedTimer timer;
        timer.start();
        // A fixed now keeps the outcome independent of the clock.
        XmltvParser parser(u"bench"_qs, 1'710'072'000'000);
        constexpr qsizetype kChunk = 64 * 1024;
        bool ok = true;
        // Feeds 64 KiB slices, the last one shorter. The loop stops at the first refused feed, and
        // finish is then skipped.
        for (qsizetype at = 0; ok && at < shape.xml.size(); at += kChunk)
            ok = parser.feed(
                QByteArrayView(shape.xml.constData() + at, std::min(kChunk, shape.xml.size() - at)));
        ok = ok && parser.finish();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!ok || parser.takeRows().size() != 1) {
            std::fprintf(stderr, "%s: %s\n", shape.name, qPrintable(parser.errorString()));
            return 1;
        }
        // The rate counts input bytes: a 30,000,000-byte run parsed in 2 s reports 15 MB/s,
        // against a floor of 5.
        bench::report(std::string("epg_parse_hostile_") + shape.name + "_mb_per_s",
                      double(shape.xml.size()) / 1e6 / seconds, "MB/s", ">=", 5);
    }
    return 0;
}

// Peak memory of the streaming parse alone (no network, no database), in this process alone.
int parsePeak(const QString &dir, const QString &label, const QString &peakFile)
{
    qsizetype kept = 0;
    const qint64 now = readNumber(dataFile(dir, u"now_ms"_qs));
    // label picks the file, so "1000x7" reads guide_1000x7.xml.gz. The peak written to peakFile is
    // one of the two values the memory mode divides.
    if (parseSeconds(dataFile(dir, u"guide_"_qs + label + u".xml.gz"_qs), now, kept) <= 0)
        return 1;
    writeNumber(peakFile, bench::peakRssMb());
    return 0;
}

// Blocks the calling thread until the future is done and returns its value, so guideOpen's queries
// run strictly one after another.
template <typename T> T finished(QFuture<T> future)
{
    future.waitForFinished();
    return future.result();
}

// Opening the guide on a 200,000-channel list: the database work of the page's load (categories, the
// channels with guide data, their programmes of the 24-hour window). Every channel names a guide id; the
// guide covers either the last 1,000 channels of the list (the rows lie behind 199,000 others) or all of
// them.
int guideOpen()
{
    constexpr int kChannels = 200'000, kCategories = 900, kCovered = 1'000;
    const QString src = u"bench"_qs;
    const qint64 now = 1'750'000'000'000 + 30 * 60'000;
    // The window handed to getPrograms starts 90 minutes before now and runs 24 hours.
    const qint64 windowStart = now - 90 * 60'000;
    ParsedCatalogBundle bundle;
    bundle.hasLive = true;
    for (int i = 0; i < kCategories; ++i)
        bundle.categories.append({src, QString::number(i), CatalogKind::live, u"Category %1"_qs.arg(i), i});
    for (int i = 0; i < kChannels; ++i) {
        const QString id = QString::number(i);
        // Every channel's guide id is written loosely (" Ch<i>.Example "); channel i sits in
        // category i mod 900 and carries channel number i.
        bundle.channels.append({src, id, QString::number(i % kCategories), u"Channel "_qs + id,
                                u"http://panel.example/live/"_qs + id + u".ts"_qs, std::nullopt,
                                u" Ch%1.Example "_qs.arg(i), i});
    }
    // Hourly programmes from `back` hours before now to `ahead` hours after it.
    const auto guideFor = [&](int from, int to, qint64 back, qint64 ahead) {
        QList<EpgProgram> programs;
        // Each covered channel gets back + ahead hourly programmes aligned to whole hours: "late"
        // writes 1,000 × 30 = 30,000 rows and "all" writes 200,000 × 5 = 1,000,000.
        programs.reserve(qsizetype(to - from) * (back + ahead));
        for (int c = from; c < to; ++c) {
            const QString id = EpgProgram::normalizeId(u"ch%1.example"_qs.arg(c));
            for (qint64 h = -back; h < ahead; ++h)
                programs.append({src, id, now / kHour * kHour + h * kHour,
                                 now / kHour * kHour + (h + 1) * kHour, u"Programme"_qs, std::nullopt});
        }
        return programs;
    };
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(u"bench.db"_qs), std::make_shared<SecretSealer>(dir.filePath(u"key"_qs)));
    db.upsertSource(
          MediaSource{.id = src, .name = src, .type = SourceType::m3uUrl, .createdAt = fromEpochMs(0)})
        .waitForFinished();
    // The catalogue is stored once; only the guide changes between the two shapes.
    db.replaceCatalogForSource(src, bundle).waitForFinished();

    const auto open = [&] {
        finished(db.getCategories(src, CatalogKind::live));
        const QList<ChannelItem> channels = finished(db.getLiveChannelsWithEpg(src, std::nullopt, {}, now));
        QStringList ids;
        for (const ChannelItem &channel : channels)
            ids.append(EpgProgram::normalizeId(channel.epgChannelId.value_or(QString())));
        finished(db.getPrograms(src, ids, windowStart, windowStart + 24 * kHour));
        return channels;
    };
    // Seven timed loads, sorted; index 3 is the median.
    const auto medianMs = [&] {
        std::vector<double> times;
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer timer;
            timer.start();
            open();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    struct Shape
    {
        const char *name;
        int from, to;
        qint64 back, ahead;
    };
    // The whole list gets a shorter guide: the shape is what matters, not its length.
    for (const Shape &shape :
         {Shape{"late", kChannels - kCovered, kChannels, 6, 24}, Shape{"all", 0, kChannels, 3, 2}}) {
        // The guide is written and the rows checked before any timing. The check needs a page of
        // 150 channels starting with the first covered one: stream id 199,000 for "late" and 0 for
        // "all".
        db.replaceEpg(src, guideFor(shape.from, shape.to, shape.back, shape.ahead)).waitForFinished();
        const QList<ChannelItem> rows = open();
        if (rows.size() != 150 || rows.first().streamId != QString::number(shape.from)) {
            std::fprintf(stderr, "guide-open %s: %lld rows\n", shape.name, qint64(rows.size()));
            return 1;
        }
        // The target is at most 300 ms for one load.
        bench::report(std::string("epg_guide_open_200k_channels_guide_") + shape.name + "_ms", medianMs(),
                      "ms", "<=", 300);
    }
    return 0;
}

#ifdef ORVANE_HAVE_TEST_PANEL
// Serves the file as a static body (no Content-Encoding) until killed.
int serve(const QString &path, const QString &portFile)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    testing::TestPanel panel;
    // The whole file is read into memory and served under /guide.xml.gz, the path sync builds its
    // URL from.
    panel.setBody(u"/guide.xml.gz"_qs, file.readAll());
    if (!panel.start())
        return 1;
    // The port goes to portFile so that it can be handed to the sync process.
    writeNumber(portFile, panel.port());
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Turns an AppError thrown by the sync into (-1, message), so the caller always gets a pair and
// can print why the sync failed.
QCoro::Task<std::pair<int, QString>> runSync(MediaSource source, AppDatabase &db)
{
    try {
        QCoro::Task<int> task = EpgSyncService::sync(source, db);
        const int count = co_await task;
        co_return std::pair(count, QString());
    } catch (const AppError &error) {
        co_return std::pair(-1, error.message());
    }
}

// One guide sync from the loopback server into a fresh database, in this process alone.
int sync(const QString &label, quint16 port, const QString &peakFile)
{
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(u"bench.db"_qs), std::make_shared<SecretSealer>(dir.filePath(u"key"_qs)));
    MediaSource source;
    source.id = u"bench"_qs;
    source.name = u"bench"_qs;
    source.type = SourceType::m3uUrl;
    source.createdAt = QDateTime::currentDateTime();
    // The guide URL points at the serve process on the loopback interface.
    source.epgUrl = u"http://127.0.0.1:%1/guide.xml.gz"_qs.arg(port);
    db.upsertSource(source).waitForFinished(); // the guide belongs to a saved source; opens the file

    QElapsedTimer timer;
    timer.start();
    // Only the EpgSyncService::sync call is timed, since the source was saved before the timer
    // started.
    const auto [count, error] = waitForTask(runSync(source, db));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // A sync that stores zero programmes also counts as a failure.
    if (count <= 0) {
        std::fprintf(stderr, "sync failed: %s\n", qPrintable(error));
        return 1;
    }
    const double peak = bench::peakRssMb();
    std::printf("INFO %s: %d programmes stored in %.3f s\n", qPrintable(label), count, seconds);
    // The time target, at most 2 s, applies only to the 1000x7 guide. The peak memory target, at
    // most 512 MB, applies to every label.
    if (label == u"1000x7")
        bench::report("epg_sync_1000x7_gz_loopback_seconds", seconds, "s", "<=", 2);
    bench::report(("epg_sync_" + label + "_gz_peak_rss").toStdString(), peak, "MB", "<=", 512);
    // This peak is one of the two values the memory mode divides.
    writeNumber(peakFile, peak);
    return 0;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name, so args.value(0) is the mode.
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == u"generate")
        return generate(args.value(1), args.value(2, u"1"_qs).toUInt());
    if (mode == u"parse")
        return parse(args.value(1), args.value(2));
    if (mode == u"hostile")
        return hostile();
    if (mode == u"guide-open")
        return guideOpen();
    if (mode == u"parse-peak")
        return parsePeak(args.value(1), args.value(2), args.value(3));
    if (mode == u"memory") {
        // memory <name> <peak file of 1000x7> <peak file of 2000x14>
        QFile a(args.value(2)), b(args.value(3));
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
            return 1;
        // The ratio is the 2000x14 peak over the 1000x7 peak: 300 MB and 400 MB give 1.33, within
        // the 1.5 allowed.
        const double small = a.readAll().toDouble(), big = b.readAll().toDouble();
        std::printf("INFO %s peak RSS: 1000x7 %.1f MB, 2000x14 %.1f MB\n", qPrintable(args.value(1)), small,
                    big);
        bench::report(args.value(1).toStdString() + "_peak_rss_2000x14_over_1000x7", big / small, "x",
                      "<=", 1.5);
        return 0;
    }
#ifdef ORVANE_HAVE_TEST_PANEL
    if (mode == u"serve")
        return serve(args.value(1), args.value(2));
    if (mode == u"sync")
        return sync(args.value(1), quint16(args.value(2).toUInt()), args.value(3));
#else
    // Without the test panel both modes report a skip and exit 0, so the run still passes.
    if (mode == u"serve" || mode == u"sync") {
        bench::skip("epg_sync", "test panel not built");
        return 0;
    }
#endif
    // Unknown or missing modes exit 2.
    std::fprintf(stderr,
                 "usage: epg_bench generate|parse|hostile|guide-open|parse-peak|serve|sync|memory ...\n");
    return 2;
}
