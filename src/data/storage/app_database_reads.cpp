/*
 * Read operations of AppDatabase. Each method wraps its query in a job through run, so it executes
 * on the database worker against the shared connection. The job prepares a statement (cached by
 * its SQL text), binds every value and steps the rows into plain value types. Browsing pages are
 * assembled by runPage from the fixed pieces of a PageTable. Guide reads split long channel lists
 * into chunks with forEachChunk and queryWindow, counting each query in m_guideQueries.
 * getLiveChannelsWithEpg first collects guide keys with guidedKeys, then picks between matching a
 * JSON list of those keys and testing each channel against epg_programs.
 */
#include "app_database_job.h"

#include "app_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace orvane {
namespace {

// Length of the window after nowMs that getNowNext searches: 43,200,000 ms is 12 hours.
constexpr qint64 kNowNextWindowMs = 43'200'000;

// Every column carries the alias t, which runPage and getLiveChannelsWithEpg give the table;
// readChannel reads these columns by position, so their order must match it.
const QByteArray kChannelColumns =
    "t.source_id, t.stream_id, t.category_id, t.name, t.stream_url, t.logo_url, "
    "t.epg_channel_id, t.channel_number";
// Position 8 (added_at) is the one integer column and is read by readVod with integer(); the
// others are text.
const QByteArray kVodColumns = "t.source_id, t.stream_id, t.category_id, t.name, t.stream_url, t.poster_url, "
                               "t.rating, t.container_extension, t.added_at";
// Twelve columns, read by readSeries at positions 0 to 11; only last_modified at position 11 is
// read as an integer.
const QByteArray kSeriesColumns = "t.source_id, t.series_id, t.category_id, t.name, t.poster_url, "
                                  "t.backdrop_url, t.plot, t.cast_info, t.genre, t.release_date, t.rating, "
                                  "t.last_modified";

// Positions follow kChannelColumns: logo_url and epg_channel_id may be NULL and are read as
// optionals, and channel_number is read as an integer.
ChannelItem readChannel(const Statement &s)
{
    return {s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.optText(5), s.optText(6), s.integer(7)};
}

// Columns 5 to 7 (poster, rating, container extension) may be NULL; added_at is read as an
// integer.
VodItem readVod(const Statement &s)
{
    return {s.text(0),    s.text(1),    s.text(2),    s.text(3),   s.text(4),
            s.optText(5), s.optText(6), s.optText(7), s.integer(8)};
}

// Only the first four columns are required text; poster through rating may be NULL.
SeriesItem readSeries(const Statement &s)
{
    return {s.text(0),    s.text(1),    s.text(2),    s.text(3),    s.optText(4),  s.optText(5),
            s.optText(6), s.optText(7), s.optText(8), s.optText(9), s.optText(10), s.integer(11)};
}

// Reads the six columns in the order of queryWindow's SELECT: start_ms and stop_ms are integers
// and description may be NULL.
EpgProgram readProgram(const Statement &s)
{
    return {s.text(0), s.text(1), s.integer(2), s.integer(3), s.text(4), s.optText(5)};
}

// The fixed pieces of one browsing table.
struct PageTable
{
    QByteArray table;
    QByteArray columns;
    QByteArray idColumn;
    QString favoritesKind;
    // ORDER BY fragment used when neither favourites nor a known sort value applies.
    QByteArray newest;
    // Index named in INDEXED BY whenever a page filters by category; SQLite fails to prepare the
    // statement if that index does not exist.
    QByteArray categoryIndex;
};

// Live channels have no search or sort options here, so their default order is by channel number,
// then name.
const PageTable kLivePage{
    "live_channels", kChannelColumns, "stream_id", QStringLiteral("live"), "t.channel_number ASC, t.name ASC",
    "idx_live_cat"};
const PageTable kVodPage{
    "vod_items",  kVodColumns, "stream_id", QStringLiteral("movie"), "t.added_at DESC, t.name ASC",
    "idx_vod_cat"};
const PageTable kSeriesPage{"series_items",
                            kSeriesColumns,
                            "series_id",
                            QStringLiteral("series"),
                            "t.last_modified DESC, t.name ASC",
                            "idx_series_cat"};

// Yields a comma-separated run of count question marks, e.g. 3 gives "?,?,?"; a count of 0 gives
// an empty string.
QByteArray placeholders(qsizetype count)
{
    QByteArray out;
    out.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i)
        out += i ? ",?" : "?";
    return out;
}

// The sort values "rating" and "az" pick their own ordering; any other value uses the table's
// newest order.
struct PageQuery
{
    QString sourceId;
    std::optional<QString> categoryId;
    QStringList excluded;
    bool favoritesOnly = false;
    int offset = 0;
    std::optional<QString> search;
    QString sort;
    int limit = 0;
};

// Assembled only from the fixed pieces above; every value is bound.
template <typename Row, typename Read>
QList<Row> runPage(DatabaseConnection &db, const PageTable &t, const PageQuery &q, Read read)
{
    // A search made only of spaces counts as no search at all.
    const QString trimmed = q.search ? q.search->trimmed() : QString();
    // Favourites override the category: with favoritesOnly the category is ignored, and an empty
    // category id means every category.
    const bool useCategory = !q.favoritesOnly && q.categoryId && !q.categoryId->isEmpty();
    QByteArray sql = "SELECT " + t.columns + " FROM " + t.table + " t";
    // Without statistics the planner prefers walking a whole-source ordering index over the few rows of
    // one category; the category index is the right one whenever a category is given.
    if (useCategory)
        sql += " INDEXED BY " + t.categoryIndex;
    // A name search reads every row anyway when few names match; one pass over the table costs the same
    // for any term, while walking an ordering index fetches rows in random order (several times slower).
    else if (!trimmed.isEmpty() && !q.favoritesOnly)
        sql += " NOT INDEXED";
    // The favourites kind placeholder sits before the WHERE clause, so it is bound first; the
    // bindings below must follow the exact order of the placeholders in the text.
    if (q.favoritesOnly)
        sql +=
            " JOIN favorites f ON f.source_id = t.source_id AND f.kind = ? AND f.item_id = t." + t.idColumn;
    sql += " WHERE t.source_id = ?";
    if (useCategory)
        sql += " AND t.category_id = ?";
    // Matches against name_key rather than name; the bound pattern is built with catalogNameKey so
    // that it takes the same form as the stored key.
    if (!trimmed.isEmpty())
        sql += " AND t.name_key LIKE ?";
    // One placeholder per excluded id, so each count of exclusions produces a distinct statement
    // text and a distinct cache entry.
    if (!q.excluded.isEmpty())
        sql += " AND t.category_id NOT IN (" + placeholders(q.excluded.size()) + ")";
    sql += " ORDER BY ";
    if (q.favoritesOnly)
        sql += "f.created_at DESC";
    else if (q.sort == u"rating")
        sql += "COALESCE(CAST(t.rating AS REAL), 0) DESC, t.name ASC";
    else if (q.sort == u"az")
        sql += "t.name_key ASC";
    else
        sql += t.newest;
    sql += " LIMIT ? OFFSET ?";

    // The text depends only on the flags and on the number of exclusions, so repeated pages of the
    // same shape reuse one cached statement.
    Statement s = db.prepare(sql);
    int i = 0;
    if (q.favoritesOnly)
        s.bind(++i, t.favoritesKind);
    s.bind(++i, q.sourceId);
    if (useCategory)
        s.bind(++i, *q.categoryId);
    const QString pattern = u'%' + catalogNameKey(trimmed) + u'%';
    if (!trimmed.isEmpty())
        s.bind(++i, pattern);
    for (const QString &id : q.excluded)
        s.bind(++i, id);
    // SQLite reads a negative LIMIT as no limit at all; clamping to 0 makes a negative limit
    // return no rows.
    s.bind(++i, qint64(std::max(q.limit, 0)));
    s.bind(++i, qint64(q.offset));
    QList<Row> rows;
    while (s.step())
        rows.append(read(s));
    return rows;
}

// Runs fn(chunk) for each run of at most kEpgChunkSize ids.
template <typename Fn> void forEachChunk(const QStringList &ids, Fn fn)
{
    // With a chunk size n, 2n + 1 ids give two full calls and one call with a single id; an empty
    // list gives no calls.
    for (qsizetype at = 0; at < ids.size(); at += AppDatabase::kEpgChunkSize)
        fn(ids.mid(at, AppDatabase::kEpgChunkSize));
}

} // namespace

QFuture<CatalogCounts> AppDatabase::getCatalogCounts(QString sourceId)
{
    return run([sourceId = std::move(sourceId)](DatabaseConnection &db) {
        // A single row of three counts; ?1 appears three times but needs only one binding.
        Statement s = db.prepare("SELECT (SELECT COUNT(*) FROM live_channels WHERE source_id = ?1) AS live, "
                                 "(SELECT COUNT(*) FROM vod_items WHERE source_id = ?1) AS movies, "
                                 "(SELECT COUNT(*) FROM series_items WHERE source_id = ?1) AS series");
        s.bind(1, sourceId);
        // Falls back to zero counts when no row comes back.
        if (!s.step())
            return CatalogCounts::zero();
        return CatalogCounts{s.integer(0), s.integer(1), s.integer(2)};
    });
}

QFuture<QList<MediaCategory>> AppDatabase::getCategories(QString sourceId, CatalogKind kind)
{
    return run([sourceId = std::move(sourceId), kind](DatabaseConnection &db) {
        // The kind is stored as its name string, so it is bound with catalogKindName and read back
        // with catalogKindFromName.
        Statement s = db.prepare("SELECT source_id, category_id, kind, name, sort_order FROM categories "
                                 "WHERE source_id = ? AND kind = ? ORDER BY sort_order ASC, name ASC");
        const QString kindName = catalogKindName(kind);
        s.bind(1, sourceId);
        s.bind(2, kindName);
        QList<MediaCategory> categories;
        while (s.step())
            categories.append(
                {s.text(0), s.text(1), catalogKindFromName(s.text(2)), s.text(3), s.integer(4)});
        return categories;
    });
}

QFuture<QHash<QString, qint64>> AppDatabase::getCategoryItemCounts(QString sourceId, CatalogKind kind)
{
    return run([sourceId = std::move(sourceId), kind](DatabaseConnection &db) {
        // Any kind other than live or movie counts series_items.
        const char *sql =
            kind == CatalogKind::live
                ? "SELECT category_id, COUNT(*) FROM live_channels WHERE source_id = ? GROUP BY category_id"
            : kind == CatalogKind::movie
                ? "SELECT category_id, COUNT(*) FROM vod_items WHERE source_id = ? GROUP BY category_id"
                : "SELECT category_id, COUNT(*) FROM series_items WHERE source_id = ? "
                  "GROUP BY category_id";
        Statement s = db.prepare(sql);
        s.bind(1, sourceId);
        QHash<QString, qint64> counts;
        // Categories with no items produce no row, so they are absent from the hash rather than
        // mapped to 0.
        while (s.step())
            counts.insert(s.text(0), s.integer(1));
        return counts;
    });
}

QFuture<QList<ChannelItem>> AppDatabase::getLiveChannels(QString sourceId, std::optional<QString> categoryId,
                                                         QStringList excludedCategoryIds, bool favoritesOnly,
                                                         int offset, int limit)
{
    // Live pages pass no search and an empty sort, so runPage uses the live table's default order.
    PageQuery q{std::move(sourceId),
                std::move(categoryId),
                std::move(excludedCategoryIds),
                favoritesOnly,
                offset,
                std::nullopt,
                {},
                limit};
    return run([q = std::move(q)](DatabaseConnection &db) {
        return runPage<ChannelItem>(db, kLivePage, q, readChannel);
    });
}

QFuture<QList<VodItem>> AppDatabase::getVodItems(QString sourceId, std::optional<QString> categoryId,
                                                 QStringList excludedCategoryIds, bool favoritesOnly,
                                                 int offset, std::optional<QString> search, QString sort,
                                                 int limit)
{
    PageQuery q{std::move(sourceId),
                std::move(categoryId),
                std::move(excludedCategoryIds),
                favoritesOnly,
                offset,
                std::move(search),
                std::move(sort),
                limit};
    return run(
        [q = std::move(q)](DatabaseConnection &db) { return runPage<VodItem>(db, kVodPage, q, readVod); });
}

QFuture<QList<SeriesItem>> AppDatabase::getSeriesItems(QString sourceId, std::optional<QString> categoryId,
                                                       QStringList excludedCategoryIds, bool favoritesOnly,
                                                       int offset, std::optional<QString> search,
                                                       QString sort, int limit)
{
    PageQuery q{std::move(sourceId),
                std::move(categoryId),
                std::move(excludedCategoryIds),
                favoritesOnly,
                offset,
                std::move(search),
                std::move(sort),
                limit};
    return run([q = std::move(q)](DatabaseConnection &db) {
        return runPage<SeriesItem>(db, kSeriesPage, q, readSeries);
    });
}

QFuture<QMap<qint64, QList<EpisodeItem>>> AppDatabase::getM3uEpisodes(QString sourceId, QString seriesId)
{
    return run([sourceId = std::move(sourceId), seriesId = std::move(seriesId)](DatabaseConnection &db) {
        Statement s = db.prepare("SELECT episode_id, season_number, episode_number, title, stream_url, "
                                 "thumbnail_url FROM m3u_episodes WHERE source_id = ? AND series_id = ? "
                                 "ORDER BY season_number ASC, episode_number ASC");
        s.bind(1, sourceId);
        s.bind(2, seriesId);
        QMap<qint64, QList<EpisodeItem>> seasons;
        // QMap keeps the seasons ascending by number; within a season the episodes arrive in
        // episode_number order from ORDER BY, and the last field is always left empty.
        while (s.step())
            seasons[s.integer(1)].append(
                {s.text(0), s.integer(1), s.integer(2), s.text(3), s.text(4), s.optText(5), std::nullopt});
        return seasons;
    });
}

QFuture<QList<FavoriteItem>> AppDatabase::getFavorites(QString sourceId)
{
    return run([sourceId = std::move(sourceId)](DatabaseConnection &db) {
        Statement s = db.prepare("SELECT source_id, kind, item_id, title, stream_url, created_at, poster_url "
                                 "FROM favorites WHERE source_id = ? ORDER BY created_at DESC");
        s.bind(1, sourceId);
        QList<FavoriteItem> favorites;
        // created_at is stored in epoch milliseconds and converted with fromEpochMs; the list is
        // newest first.
        while (s.step())
            favorites.append({s.text(0), catalogKindFromName(s.text(1)), s.text(2), s.text(3), s.text(4),
                              fromEpochMs(s.integer(5)), s.optText(6)});
        return favorites;
    });
}

namespace {

// Ends in a space so that a WHERE clause can be appended straight after; readHistory reads the
// columns in this order.
constexpr const char *kHistoryColumns = "SELECT source_id, kind, item_id, title, stream_url, position_ms, "
                                        "duration_ms, updated_at, subtitle, poster_url FROM watch_history ";

WatchHistoryItem readHistory(const Statement &s)
{
    return {s.text(0),    catalogKindFromName(s.text(1)), s.text(2),    s.text(3),   s.text(4), s.integer(5),
            s.integer(6), fromEpochMs(s.integer(7)),      s.optText(8), s.optText(9)};
}

} // namespace

QFuture<QList<WatchHistoryItem>> AppDatabase::getWatchHistory(QString sourceId)
{
    return run([sourceId = std::move(sourceId)](DatabaseConnection &db) {
        Statement s =
            db.prepare(QByteArray(kHistoryColumns) + "WHERE source_id = ? ORDER BY updated_at DESC LIMIT ?");
        s.bind(1, sourceId);
        s.bind(2, qint64(kHistoryLimit));
        QList<WatchHistoryItem> items;
        while (s.step())
            items.append(readHistory(s));
        return items;
    });
}

QFuture<std::optional<WatchHistoryItem>> AppDatabase::getWatchHistoryItem(QString itemId, CatalogKind kind,
                                                                          QString sourceId)
{
    return run([itemId = std::move(itemId), kind, sourceId = std::move(sourceId)](DatabaseConnection &db) {
        Statement s = db.prepare(QByteArray(kHistoryColumns) +
                                 "WHERE source_id = ? AND kind = ? AND item_id = ? LIMIT 1");
        const QString kindName = catalogKindName(kind);
        s.bind(1, sourceId);
        s.bind(2, kindName);
        s.bind(3, itemId);
        // Stays empty when the source has no history entry for this kind and item.
        std::optional<WatchHistoryItem> item;
        if (s.step())
            item = readHistory(s);
        return item;
    });
}

namespace {

// One guide window query per chunk of ids; rows come per channel in start order.
template <typename Fn>
void queryWindow(DatabaseConnection &db, std::atomic<quint64> &counter, const QString &sourceId,
                 const QStringList &ids, qint64 fromMs, qint64 toMs, Fn onRow)
{
    forEachChunk(ids, [&](const QStringList &chunk) {
        // Overlap test: a programme is kept when it ends after fromMs and starts before toMs. With
        // from 1000 and to 2000, a programme from 500 to 1500 is kept and one from 2000 to 2500 is
        // not.
        Statement s = db.prepare("SELECT source_id, channel_id, start_ms, stop_ms, title, description "
                                 "FROM epg_programs WHERE source_id = ? AND channel_id IN (" +
                                 placeholders(chunk.size()) +
                                 ") AND stop_ms > ? AND start_ms < ? ORDER BY channel_id, start_ms");
        int i = 0;
        s.bind(++i, sourceId);
        for (const QString &id : chunk)
            s.bind(++i, id);
        s.bind(++i, fromMs);
        s.bind(++i, toMs);
        // Counts one query per chunk on the shared atomic counter, including chunks that return no
        // rows.
        ++counter;
        // Rows come ordered by channel, then by start time; getNowNext relies on this order.
        while (s.step())
            onRow(readProgram(s));
    });
}

} // namespace

QFuture<QHash<QString, QList<EpgProgram>>> AppDatabase::getPrograms(QString sourceId, QStringList channelIds,
                                                                    qint64 fromMs, qint64 toMs)
{
    // An empty list returns a ready future without queueing a job, so no query runs and
    // m_guideQueries stays unchanged.
    if (channelIds.isEmpty())
        return QtFuture::makeReadyFuture(QHash<QString, QList<EpgProgram>>());
    return run([this, sourceId = std::move(sourceId), ids = std::move(channelIds), fromMs,
                toMs](DatabaseConnection &db) {
        QHash<QString, QList<EpgProgram>> result;
        queryWindow(db, m_guideQueries, sourceId, ids, fromMs, toMs,
                    [&](EpgProgram p) { result[p.channelId].append(std::move(p)); });
        return result;
    });
}

QFuture<QHash<QString, NowNext>> AppDatabase::getNowNext(QString sourceId, QStringList channelIds,
                                                         qint64 nowMs)
{
    if (channelIds.isEmpty())
        return QtFuture::makeReadyFuture(QHash<QString, NowNext>());
    return run([this, sourceId = std::move(sourceId), ids = std::move(channelIds),
                nowMs](DatabaseConnection &db) {
        QHash<QString, NowNext> result;
        queryWindow(db, m_guideQueries, sourceId, ids, nowMs, nowMs + kNowNextWindowMs, [&](EpgProgram p) {
            NowNext &entry = result[p.channelId];
            // The first programme of a channel that covers nowMs (start at or before it, stop
            // after it) becomes now.
            if (!entry.now && p.startMs <= nowMs && nowMs < p.stopMs) {
                entry.now = std::move(p);
                return;
            }
            // next must start at or after the end of now, or at or after nowMs when no programme
            // covers it. With now = 100 and programmes 50–120, 120–200 and 200–300, now is 50–120,
            // next is 120–200, and the third is ignored.
            const qint64 reference = entry.now ? entry.now->stopMs : nowMs;
            if (!entry.next && p.startMs >= reference)
                entry.next = std::move(p);
        });
        return result;
    });
}

namespace {

// Up to this many guide channels with programmes ahead, the guide's rows are found from those channels;
// a guide covering more finds its first 150 rows sooner by walking the channel order.
constexpr int kGuidedKeysFromGuide = 5000;

// The guide channels of a source with a programme ending after nowMs, at most limit + 1 of them. One index
// seek per guide channel: the walk goes backwards over the channels, landing on each channel's last
// programme, which ends after now for every channel with programmes ahead; only a channel whose last
// programme is over looks further.
QStringList guidedKeys(DatabaseConnection &db, const QString &sourceId, qint64 nowMs, int limit)
{
    // Finds the greatest channel below ?2 and its latest-starting programme, stepping the walk
    // back one channel per run.
    Statement previous = db.prepare("SELECT channel_id, stop_ms FROM epg_programs WHERE source_id = ?1 "
                                    "AND channel_id < ?2 ORDER BY channel_id DESC, start_ms DESC LIMIT 1");
    // Starts the walk at the greatest channel id of the source.
    Statement last = db.prepare("SELECT channel_id, stop_ms FROM epg_programs WHERE source_id = ?1 "
                                "ORDER BY channel_id DESC, start_ms DESC LIMIT 1");
    Statement ahead = db.prepare("SELECT EXISTS (SELECT 1 FROM epg_programs WHERE source_id = ?1 "
                                 "AND channel_id = ?2 AND stop_ms > ?3)");
    QStringList keys;
    last.bind(1, sourceId);
    // The first pass runs last; every later pass runs previous, keyed by the channel just visited.
    Statement *step = &last;
    previous.bind(1, sourceId);
    ahead.bind(1, sourceId);
    ahead.bind(3, nowMs);
    // The loop stops once limit + 1 keys are collected, so a result longer than limit tells the
    // caller the guide covers more channels. It also stops when no channel remains below the last
    // one.
    while (keys.size() <= limit && step->step()) {
        const QString key = step->text(0);
        // A channel whose latest-starting programme ends after now is taken without a second
        // query; otherwise ahead checks whether any of its programmes ends after now.
        bool guided = step->integer(1) > nowMs;
        if (!guided) {
            ahead.bind(2, key);
            guided = ahead.step() && ahead.integer(0) != 0;
            // Makes ahead runnable for the next channel; parameters 1 and 3 stay bound.
            ahead.reset();
        }
        if (guided)
            keys.append(key);
        // A statement must be reset before it is rebound; binding the current key makes previous
        // land on the channel just below it.
        step->reset();
        previous.bind(2, key);
        step = &previous;
    }
    return keys;
}

} // namespace

QFuture<QList<ChannelItem>> AppDatabase::getLiveChannelsWithEpg(QString sourceId,
                                                                std::optional<QString> categoryId,
                                                                QStringList excludedCategoryIds, qint64 nowMs)
{
    return run([sourceId = std::move(sourceId), categoryId = std::move(categoryId),
                excluded = std::move(excludedCategoryIds), nowMs](DatabaseConnection &db) {
        const bool useCategory = categoryId && !categoryId->isEmpty();
        // Channels compare by the guide key stored with them, in the form the guide's programmes carry.
        const QStringList keys = guidedKeys(db, sourceId, nowMs, kGuidedKeysFromGuide);
        // At most 5000 keys means the walk found every guided channel; 5001 keys means the guide
        // covers more, and each channel is tested with EXISTS instead.
        const bool fromGuide = keys.size() <= kGuidedKeysFromGuide;
        // Without statistics the planner may walk the channel order and test every row against the list.
        QByteArray sql = "SELECT " + kChannelColumns + " FROM live_channels t" +
                         (fromGuide ? " INDEXED BY idx_live_guide" : "") +
                         " WHERE t.source_id = ?1 AND t.guide_key IS NOT NULL";
        // The keys travel as one JSON array in a single parameter, so the statement text is the
        // same whatever the number of keys.
        if (fromGuide)
            sql += " AND t.guide_key IN (SELECT value FROM json_each(?2))";
        else
            sql += " AND EXISTS (SELECT 1 FROM epg_programs e WHERE e.source_id = ?1 "
                   "AND e.channel_id = t.guide_key AND e.stop_ms > ?2)";
        // Parameters are numbered: ?1 source, ?2 key list or nowMs, ?3 category, ?4 limit, and
        // exclusions from ?5 up, so two exclusions read "?5,?6".
        if (useCategory)
            sql += " AND t.category_id = ?3";
        if (!excluded.isEmpty()) {
            QByteArray list;
            for (qsizetype i = 0; i < excluded.size(); ++i)
                list += (i ? ",?" : "?") + QByteArray::number(i + 5);
            sql += " AND t.category_id NOT IN (" + list + ")";
        }
        sql += " ORDER BY t.channel_number ASC, t.name ASC LIMIT ?4";
        // bindUtf8 keeps no copy, so keyList must outlive the statement; it is declared before s,
        // so it is destroyed after it.
        const QByteArray keyList =
            fromGuide ? QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact)
                      : QByteArray();
        Statement s = db.prepare(sql);
        s.bind(1, sourceId);
        if (fromGuide)
            s.bindUtf8(2, QByteArrayView(keyList));
        else
            s.bind(2, nowMs);
        if (useCategory)
            s.bind(3, *categoryId);
        // The page is capped at kWithEpgLimit channels in channel-number order.
        s.bind(4, qint64(kWithEpgLimit));
        for (qsizetype i = 0; i < excluded.size(); ++i)
            s.bind(int(i + 5), excluded[i]);
        QList<ChannelItem> channels;
        while (s.step())
            channels.append(readChannel(s));
        return channels;
    });
}

QFuture<QHash<QString, bool>> AppDatabase::getCategoryLocks(QString sourceId)
{
    return run([sourceId = std::move(sourceId)](DatabaseConnection &db) {
        Statement s = db.prepare("SELECT kind, category_id, locked FROM category_locks WHERE source_id = ?");
        s.bind(1, sourceId);
        QHash<QString, bool> locks;
        while (s.step())
            locks.insert(itemKey(catalogKindFromName(s.text(0)), s.text(1)),
                         !s.isNull(2) && s.integer(2) == 1);
        return locks;
    });
}

} // namespace orvane
