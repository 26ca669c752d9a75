#include "app_database.h"

#include "app_database_connection.h"
#include "core/platform/app_error.h"
#include "core/platform/app_paths.h"
#include "core/platform/secret_sealer.h"

#include <QDir>
#include <QPromise>

namespace orvane {
namespace {

constexpr qint64 kNowNextWindowMs = 43'200'000;

const QByteArray kChannelColumns =
    "t.source_id, t.stream_id, t.category_id, t.name, t.stream_url, t.logo_url, "
    "t.epg_channel_id, t.channel_number";
const QByteArray kVodColumns = "t.source_id, t.stream_id, t.category_id, t.name, t.stream_url, t.poster_url, "
                               "t.rating, t.container_extension, t.added_at";
const QByteArray kSeriesColumns = "t.source_id, t.series_id, t.category_id, t.name, t.poster_url, "
                                  "t.backdrop_url, t.plot, t.cast_info, t.genre, t.release_date, t.rating, "
                                  "t.last_modified";

ChannelItem readChannel(const Statement &s)
{
    return {s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.optText(5), s.optText(6), s.integer(7)};
}

VodItem readVod(const Statement &s)
{
    return {s.text(0),    s.text(1),    s.text(2),    s.text(3),   s.text(4),
            s.optText(5), s.optText(6), s.optText(7), s.integer(8)};
}

SeriesItem readSeries(const Statement &s)
{
    return {s.text(0),    s.text(1),    s.text(2),    s.text(3),    s.optText(4),  s.optText(5),
            s.optText(6), s.optText(7), s.optText(8), s.optText(9), s.optText(10), s.integer(11)};
}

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
    int pageSize;
    QByteArray newest;
    QByteArray categoryIndex;
};

const PageTable kLivePage{"live_channels",
                          kChannelColumns,
                          "stream_id",
                          QStringLiteral("live"),
                          AppDatabase::kLivePageSize,
                          "t.channel_number ASC, t.name ASC",
                          "idx_live_cat"};
const PageTable kVodPage{"vod_items",
                         kVodColumns,
                         "stream_id",
                         QStringLiteral("movie"),
                         AppDatabase::kVodPageSize,
                         "t.added_at DESC, t.name ASC",
                         "idx_vod_cat"};
const PageTable kSeriesPage{"series_items",
                            kSeriesColumns,
                            "series_id",
                            QStringLiteral("series"),
                            AppDatabase::kVodPageSize,
                            "t.last_modified DESC, t.name ASC",
                            "idx_series_cat"};

QByteArray placeholders(qsizetype count)
{
    QByteArray out;
    out.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i)
        out += i ? ",?" : "?";
    return out;
}

struct PageQuery
{
    QString sourceId;
    std::optional<QString> categoryId;
    QStringList excluded;
    bool favoritesOnly = false;
    int offset = 0;
    std::optional<QString> search;
    QString sort;
};

// Assembled only from the fixed pieces above; every value is bound.
template <typename Row, typename Read>
QList<Row> runPage(DatabaseConnection &db, const PageTable &t, const PageQuery &q, Read read)
{
    const QString trimmed = q.search ? q.search->trimmed() : QString();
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
    if (q.favoritesOnly)
        sql +=
            " JOIN favorites f ON f.source_id = t.source_id AND f.kind = ? AND f.item_id = t." + t.idColumn;
    sql += " WHERE t.source_id = ?";
    if (useCategory)
        sql += " AND t.category_id = ?";
    if (!trimmed.isEmpty())
        sql += " AND t.name LIKE ?";
    if (!q.excluded.isEmpty())
        sql += " AND t.category_id NOT IN (" + placeholders(q.excluded.size()) + ")";
    sql += " ORDER BY ";
    if (q.favoritesOnly)
        sql += "f.created_at DESC";
    else if (q.sort == u"rating")
        sql += "COALESCE(CAST(t.rating AS REAL), 0) DESC, t.name ASC";
    else if (q.sort == u"az")
        sql += "LOWER(t.name) ASC";
    else
        sql += t.newest;
    sql += " LIMIT ? OFFSET ?";

    Statement s = db.prepare(sql);
    int i = 0;
    if (q.favoritesOnly)
        s.bind(++i, t.favoritesKind);
    s.bind(++i, q.sourceId);
    if (useCategory)
        s.bind(++i, *q.categoryId);
    const QString pattern = u'%' + trimmed + u'%';
    if (!trimmed.isEmpty())
        s.bind(++i, pattern);
    for (const QString &id : q.excluded)
        s.bind(++i, id);
    s.bind(++i, qint64(t.pageSize));
    s.bind(++i, qint64(q.offset));
    QList<Row> rows;
    while (s.step())
        rows.append(read(s));
    return rows;
}

// Runs fn(chunk) for each run of at most kEpgChunkSize ids.
template <typename Fn> void forEachChunk(const QStringList &ids, Fn fn)
{
    for (qsizetype at = 0; at < ids.size(); at += AppDatabase::kEpgChunkSize)
        fn(ids.mid(at, AppDatabase::kEpgChunkSize));
}

void deleteBySource(DatabaseConnection &db, const char *sql, const QString &sourceId)
{
    Statement s = db.prepare(sql);
    s.bind(1, sourceId);
    s.execute();
}

// From this many rows, a table emptied first is filled without its secondary indexes and they are built
// afterwards: one sort and one sequential pass per index instead of a random b-tree insert per row and index.
constexpr qsizetype kRebuildIndexesFrom = 5000;

// Deletes one source's rows of a table; true when the table is empty afterwards. When the table holds no
// other source, it is emptied whole: SQLite frees its pages at once instead of removing every row from the
// table and each of its indexes. table: a fixed name from this file.
bool clearSourceRows(DatabaseConnection &db, const QByteArray &table, const QString &sourceId)
{
    bool others = false;
    {
        Statement s = db.prepare("SELECT EXISTS (SELECT 1 FROM " + table +
                                 " WHERE source_id < ?1) OR EXISTS "
                                 "(SELECT 1 FROM " +
                                 table + " WHERE source_id > ?1)");
        s.bind(1, sourceId);
        others = s.step() && s.integer(0) != 0;
    }
    if (others) {
        Statement s = db.prepare("DELETE FROM " + table + " WHERE source_id = ?");
        s.bind(1, sourceId);
        s.execute();
        return false;
    }
    db.exec(QByteArray("DELETE FROM " + table).constData());
    return true;
}

// Runs insert() for count rows into a table; see kRebuildIndexesFrom. The indexes come back with the
// statements of the schema inside the same transaction, so a failure restores them with the rows.
template <typename Insert>
void fillTable(DatabaseConnection &db, const QByteArray &table, bool empty, qsizetype count, Insert insert)
{
    const bool rebuild = empty && count >= kRebuildIndexesFrom;
    if (rebuild) {
        for (const IndexDefinition &index : schemaIndexes()) {
            if (table == index.table)
                db.exec(QByteArray("DROP INDEX IF EXISTS ").append(index.name).constData());
        }
    }
    insert();
    if (rebuild) {
        for (const IndexDefinition &index : schemaIndexes()) {
            if (table == index.table)
                db.exec(index.sql);
        }
    }
}

// Debian builds SQLite with secure delete on, which zeroes every freed page. During a replacement the
// freed pages are taken again at once by the new rows; deleted cells are still overwritten on the pages
// that stay in use (FAST). The former setting comes back afterwards.
class FastDeleteScope
{
  public:
    explicit FastDeleteScope(DatabaseConnection &db) : m_db(db)
    {
        Statement s = db.prepare("PRAGMA secure_delete", false);
        m_former = s.step() ? s.integer(0) : 1;
        db.exec("PRAGMA secure_delete = FAST");
    }
    ~FastDeleteScope()
    {
        try {
            m_db.exec(QByteArray("PRAGMA secure_delete = " + QByteArray::number(m_former)).constData());
        } catch (const AppError &) {
            // A setting of this connection only; the data is not affected.
        }
    }
    FastDeleteScope(const FastDeleteScope &) = delete;
    FastDeleteScope &operator=(const FastDeleteScope &) = delete;

  private:
    DatabaseConnection &m_db;
    qint64 m_former = 1;
};

// A guide replacement writes its rows once, in key order: pages it has written are not needed again, and
// SQLite writes dirty pages out to the log when the cache is full. A small cache keeps the memory of a
// guide sync from growing with the guide; the connection's usual size comes back afterwards.
class GuideWriteCacheScope
{
  public:
    static constexpr qint64 kGuideCacheKiB = 4096;

    explicit GuideWriteCacheScope(DatabaseConnection &db) : m_db(db)
    {
        Statement s = db.prepare("PRAGMA cache_size", false);
        m_former = s.step() ? s.integer(0) : -2000;
        db.exec(QByteArray("PRAGMA cache_size = " + QByteArray::number(-kGuideCacheKiB)).constData());
    }
    ~GuideWriteCacheScope()
    {
        try {
            m_db.exec(QByteArray("PRAGMA cache_size = " + QByteArray::number(m_former)).constData());
        } catch (const AppError &) {
            // A setting of this connection only; the data is not affected.
        }
    }
    GuideWriteCacheScope(const GuideWriteCacheScope &) = delete;
    GuideWriteCacheScope &operator=(const GuideWriteCacheScope &) = delete;

  private:
    DatabaseConnection &m_db;
    qint64 m_former = -2000;
};

void insertCategories(DatabaseConnection &db, const QList<MediaCategory> &categories, CatalogKind kind)
{
    Statement s =
        db.prepare("INSERT OR REPLACE INTO categories (source_id, category_id, kind, name, sort_order) "
                   "VALUES (?, ?, ?, ?, ?)");
    const QString kindName = catalogKindName(kind);
    for (const MediaCategory &c : categories) {
        if (c.kind != kind)
            continue;
        s.bind(1, c.sourceId);
        s.bind(2, c.categoryId);
        s.bind(3, kindName);
        s.bind(4, c.name);
        s.bind(5, c.sortOrder);
        s.execute();
    }
}

void insertChannels(DatabaseConnection &db, const QList<ChannelItem> &channels)
{
    Statement s =
        db.prepare("INSERT OR REPLACE INTO live_channels (source_id, stream_id, category_id, name, "
                   "stream_url, logo_url, epg_channel_id, channel_number) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (const ChannelItem &c : channels) {
        s.bind(1, c.sourceId);
        s.bind(2, c.streamId);
        s.bind(3, c.categoryId);
        s.bind(4, c.name);
        s.bind(5, c.streamUrl);
        s.bind(6, c.logoUrl);
        s.bind(7, c.epgChannelId);
        s.bind(8, c.channelNumber);
        s.execute();
    }
}

void insertMovies(DatabaseConnection &db, const QList<VodItem> &movies)
{
    Statement s = db.prepare("INSERT OR REPLACE INTO vod_items (source_id, stream_id, category_id, name, "
                             "stream_url, poster_url, rating, container_extension, added_at) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const VodItem &m : movies) {
        s.bind(1, m.sourceId);
        s.bind(2, m.streamId);
        s.bind(3, m.categoryId);
        s.bind(4, m.name);
        s.bind(5, m.streamUrl);
        s.bind(6, m.posterUrl);
        s.bind(7, m.rating);
        s.bind(8, m.containerExtension);
        s.bind(9, m.addedAt);
        s.execute();
    }
}

void insertSeries(DatabaseConnection &db, const QList<SeriesItem> &series)
{
    Statement s = db.prepare("INSERT OR REPLACE INTO series_items (source_id, series_id, category_id, name, "
                             "poster_url, backdrop_url, plot, cast_info, genre, release_date, rating, "
                             "last_modified) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const SeriesItem &x : series) {
        s.bind(1, x.sourceId);
        s.bind(2, x.seriesId);
        s.bind(3, x.categoryId);
        s.bind(4, x.name);
        s.bind(5, x.posterUrl);
        s.bind(6, x.backdropUrl);
        s.bind(7, x.plot);
        s.bind(8, x.castInfo);
        s.bind(9, x.genre);
        s.bind(10, x.releaseDate);
        s.bind(11, x.rating);
        s.bind(12, x.lastModified);
        s.execute();
    }
}

void insertEpisodes(DatabaseConnection &db, const QList<M3uEpisodeRecord> &episodes)
{
    Statement s = db.prepare("INSERT OR REPLACE INTO m3u_episodes (source_id, series_id, episode_id, "
                             "season_number, episode_number, title, stream_url, thumbnail_url) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (const M3uEpisodeRecord &e : episodes) {
        s.bind(1, e.sourceId);
        s.bind(2, e.seriesId);
        s.bind(3, e.episodeId);
        s.bind(4, e.seasonNumber);
        s.bind(5, e.episodeNumber);
        s.bind(6, e.title);
        s.bind(7, e.streamUrl);
        s.bind(8, e.thumbnailUrl);
        s.execute();
    }
}

} // namespace

AppDatabase &AppDatabase::instance()
{
    // Lives until the process ends; never torn down.
    static AppDatabase *database =
        new AppDatabase(QDir(appDataDir()).filePath(QStringLiteral("orvane_player.db")));
    return *database;
}

AppDatabase::AppDatabase(QString filePath, std::shared_ptr<SecretSealer> sealer)
    : m_filePath(std::move(filePath)), m_sealer(std::move(sealer)),
      m_connection(std::make_unique<DatabaseConnection>(m_filePath))
{
    if (!m_sealer)
        m_sealer = std::make_shared<SecretSealer>();
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

AppDatabase::~AppDatabase()
{
    m_pool.waitForDone();
}

// The future comes from a QPromise, not from QtConcurrent::run: a QtConcurrent future lets a thread that
// waits on it (waitForFinished, result) take a job that has not started and run it itself, which would put a
// second thread on the connection.
template <typename Fn> auto AppDatabase::run(Fn &&fn)
{
    using T = std::invoke_result_t<Fn &, DatabaseConnection &>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    m_pool.start([this, promise, fn = std::forward<Fn>(fn)]() mutable {
        try {
            m_connection->ensureOpen();
            if constexpr (std::is_void_v<T>)
                fn(*m_connection);
            else
                promise->addResult(fn(*m_connection));
        } catch (const QException &e) {
            promise->setException(e);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

QFuture<QList<MediaSource>> AppDatabase::getAllSources()
{
    return run([sealer = m_sealer](DatabaseConnection &db) {
        Statement s =
            db.prepare("SELECT id, name, type, created_at, server_url, username, password, m3u_url, "
                       "file_path, epg_url, exp_date, max_connections, last_synced_at "
                       "FROM media_sources ORDER BY created_at DESC");
        QList<MediaSource> sources;
        while (s.step()) {
            MediaSource m;
            m.id = s.text(0);
            m.name = s.text(1);
            m.type = sourceTypeFromName(s.text(2));
            m.createdAt = fromEpochMs(s.integer(3));
            m.serverUrl = s.optText(4);
            m.username = s.optText(5);
            if (!s.isNull(6)) {
                // A password this user's key cannot open reads as none; the source is still listed.
                const auto clear = sealer->unseal(QByteArray::fromBase64(s.text(6).toLatin1()));
                if (clear)
                    m.password = QString::fromUtf8(*clear);
            }
            m.m3uUrl = s.optText(7);
            m.filePath = s.optText(8);
            m.epgUrl = s.optText(9);
            m.expDate = s.optText(10);
            m.maxConnections = s.optText(11);
            if (!s.isNull(12))
                m.lastSyncedAt = fromEpochMs(s.integer(12));
            sources.append(std::move(m));
        }
        return sources;
    });
}

QFuture<void> AppDatabase::upsertSource(MediaSource source)
{
    return run([source = std::move(source), sealer = m_sealer](DatabaseConnection &db) {
        std::optional<QString> sealed;
        if (source.password)
            sealed = QString::fromLatin1(sealer->seal(source.password->toUtf8()).toBase64());
        const QString type = sourceTypeName(source.type);
        Statement s =
            db.prepare("INSERT OR REPLACE INTO media_sources (id, name, type, created_at, server_url, "
                       "username, password, m3u_url, file_path, epg_url, exp_date, max_connections, "
                       "last_synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, source.id);
        s.bind(2, source.name);
        s.bind(3, type);
        s.bind(4, toEpochMs(source.createdAt));
        s.bind(5, source.serverUrl);
        s.bind(6, source.username);
        s.bind(7, sealed);
        s.bind(8, source.m3uUrl);
        s.bind(9, source.filePath);
        s.bind(10, source.epgUrl);
        s.bind(11, source.expDate);
        s.bind(12, source.maxConnections);
        if (source.lastSyncedAt)
            s.bind(13, toEpochMs(*source.lastSyncedAt));
        else
            s.bindNull(13);
        s.execute();
    });
}

QFuture<void> AppDatabase::deleteSource(QString id)
{
    return run([id = std::move(id)](DatabaseConnection &db) {
        db.transaction([&] {
            deleteBySource(db, "DELETE FROM media_sources WHERE id = ?", id);
            for (const char *sql :
                 {"DELETE FROM categories WHERE source_id = ?",
                  "DELETE FROM live_channels WHERE source_id = ?",
                  "DELETE FROM vod_items WHERE source_id = ?", "DELETE FROM series_items WHERE source_id = ?",
                  "DELETE FROM m3u_episodes WHERE source_id = ?", "DELETE FROM favorites WHERE source_id = ?",
                  "DELETE FROM watch_history WHERE source_id = ?",
                  "DELETE FROM epg_programs WHERE source_id = ?",
                  "DELETE FROM category_locks WHERE source_id = ?"})
                deleteBySource(db, sql, id);
        });
    });
}

QFuture<void> AppDatabase::updateSourceLastSynced(QString sourceId, QDateTime time)
{
    return run([sourceId = std::move(sourceId), ms = toEpochMs(time)](DatabaseConnection &db) {
        Statement s = db.prepare("UPDATE media_sources SET last_synced_at = ? WHERE id = ?");
        s.bind(1, ms);
        s.bind(2, sourceId);
        s.execute();
    });
}

QFuture<void> AppDatabase::replaceCatalogForSource(QString sourceId, ParsedCatalogBundle bundle)
{
    return run([sourceId = std::move(sourceId), bundle = std::move(bundle)](DatabaseConnection &db) {
        const FastDeleteScope fastDelete(db);
        db.transaction([&] {
            bool liveEmpty = false, moviesEmpty = false, seriesEmpty = false, episodesEmpty = false;
            if (bundle.hasLive) {
                deleteBySource(db, "DELETE FROM categories WHERE source_id = ? AND kind = 'live'", sourceId);
                liveEmpty = clearSourceRows(db, "live_channels", sourceId);
            }
            if (bundle.hasMovies) {
                deleteBySource(db, "DELETE FROM categories WHERE source_id = ? AND kind = 'movie'", sourceId);
                moviesEmpty = clearSourceRows(db, "vod_items", sourceId);
            }
            if (bundle.hasSeries) {
                deleteBySource(db, "DELETE FROM categories WHERE source_id = ? AND kind = 'series'",
                               sourceId);
                seriesEmpty = clearSourceRows(db, "series_items", sourceId);
                episodesEmpty = clearSourceRows(db, "m3u_episodes", sourceId);
            }
            if (bundle.hasLive) {
                insertCategories(db, bundle.categories, CatalogKind::live);
                fillTable(db, "live_channels", liveEmpty, bundle.channels.size(),
                          [&] { insertChannels(db, bundle.channels); });
            }
            if (bundle.hasMovies) {
                insertCategories(db, bundle.categories, CatalogKind::movie);
                fillTable(db, "vod_items", moviesEmpty, bundle.movies.size(),
                          [&] { insertMovies(db, bundle.movies); });
            }
            if (bundle.hasSeries) {
                insertCategories(db, bundle.categories, CatalogKind::series);
                fillTable(db, "series_items", seriesEmpty, bundle.series.size(),
                          [&] { insertSeries(db, bundle.series); });
                fillTable(db, "m3u_episodes", episodesEmpty, bundle.episodes.size(),
                          [&] { insertEpisodes(db, bundle.episodes); });
            }
        });
    });
}

namespace {

// One transaction: the source's guide rows go, then bind(statement, i) fills the row i for each of count.
template <typename Bind>
void writeGuide(DatabaseConnection &db, const QString &sourceId, qsizetype count, Bind bind)
{
    const FastDeleteScope fastDelete(db);
    const GuideWriteCacheScope smallCache(db);
    db.transaction([&] {
        clearSourceRows(db, "epg_programs", sourceId);
        Statement s = db.prepare("INSERT OR IGNORE INTO epg_programs (source_id, channel_id, start_ms, "
                                 "stop_ms, title, description) VALUES (?, ?, ?, ?, ?, ?)");
        for (qsizetype i = 0; i < count; ++i) {
            bind(s, i);
            s.execute();
        }
    });
}

} // namespace

QFuture<void> AppDatabase::replaceEpg(QString sourceId, QList<EpgProgram> programs)
{
    // Rows are bound straight from the list, so the batches of the stored form need no staging here.
    return run([sourceId = std::move(sourceId), programs = std::move(programs)](DatabaseConnection &db) {
        writeGuide(db, sourceId, programs.size(), [&](Statement &s, qsizetype i) {
            const EpgProgram &p = programs[i];
            s.bind(1, p.sourceId);
            s.bind(2, p.channelId);
            s.bind(3, p.startMs);
            s.bind(4, p.stopMs);
            s.bind(5, p.title);
            s.bind(6, p.description);
        });
    });
}

QFuture<void> AppDatabase::replaceEpg(QString sourceId, GuideRows rows)
{
    return run([sourceId = std::move(sourceId), rows = std::move(rows)](DatabaseConnection &db) {
        writeGuide(db, sourceId, rows.size(), [&](Statement &s, qsizetype i) {
            s.bind(1, sourceId);
            s.bindUtf8(2, rows.channelUtf8(i));
            s.bind(3, rows.startMs(i));
            s.bind(4, rows.stopMs(i));
            s.bindUtf8(5, rows.titleUtf8(i));
            s.bindUtf8(6, rows.descriptionUtf8(i));
        });
    });
}

QFuture<CatalogCounts> AppDatabase::getCatalogCounts(QString sourceId)
{
    return run([sourceId = std::move(sourceId)](DatabaseConnection &db) {
        Statement s = db.prepare("SELECT (SELECT COUNT(*) FROM live_channels WHERE source_id = ?1) AS live, "
                                 "(SELECT COUNT(*) FROM vod_items WHERE source_id = ?1) AS movies, "
                                 "(SELECT COUNT(*) FROM series_items WHERE source_id = ?1) AS series");
        s.bind(1, sourceId);
        if (!s.step())
            return CatalogCounts::zero();
        return CatalogCounts{s.integer(0), s.integer(1), s.integer(2)};
    });
}

QFuture<QList<MediaCategory>> AppDatabase::getCategories(QString sourceId, CatalogKind kind)
{
    return run([sourceId = std::move(sourceId), kind](DatabaseConnection &db) {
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
        while (s.step())
            counts.insert(s.text(0), s.integer(1));
        return counts;
    });
}

QFuture<QList<ChannelItem>> AppDatabase::getLiveChannels(QString sourceId, std::optional<QString> categoryId,
                                                         QStringList excludedCategoryIds, bool favoritesOnly,
                                                         int offset)
{
    PageQuery q{std::move(sourceId),
                std::move(categoryId),
                std::move(excludedCategoryIds),
                favoritesOnly,
                offset,
                std::nullopt,
                {}};
    return run([q = std::move(q)](DatabaseConnection &db) {
        return runPage<ChannelItem>(db, kLivePage, q, readChannel);
    });
}

QFuture<QList<VodItem>> AppDatabase::getVodItems(QString sourceId, std::optional<QString> categoryId,
                                                 QStringList excludedCategoryIds, bool favoritesOnly,
                                                 int offset, std::optional<QString> search, QString sort)
{
    PageQuery q{
        std::move(sourceId), std::move(categoryId), std::move(excludedCategoryIds), favoritesOnly, offset,
        std::move(search),   std::move(sort)};
    return run(
        [q = std::move(q)](DatabaseConnection &db) { return runPage<VodItem>(db, kVodPage, q, readVod); });
}

QFuture<QList<SeriesItem>> AppDatabase::getSeriesItems(QString sourceId, std::optional<QString> categoryId,
                                                       QStringList excludedCategoryIds, bool favoritesOnly,
                                                       int offset, std::optional<QString> search,
                                                       QString sort)
{
    PageQuery q{
        std::move(sourceId), std::move(categoryId), std::move(excludedCategoryIds), favoritesOnly, offset,
        std::move(search),   std::move(sort)};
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
        while (s.step())
            favorites.append({s.text(0), catalogKindFromName(s.text(1)), s.text(2), s.text(3), s.text(4),
                              fromEpochMs(s.integer(5)), s.optText(6)});
        return favorites;
    });
}

namespace {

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
        ++counter;
        while (s.step())
            onRow(readProgram(s));
    });
}

} // namespace

QFuture<QHash<QString, QList<EpgProgram>>> AppDatabase::getPrograms(QString sourceId, QStringList channelIds,
                                                                    qint64 fromMs, qint64 toMs)
{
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
            if (!entry.now && p.startMs <= nowMs && nowMs < p.stopMs) {
                entry.now = std::move(p);
                return;
            }
            const qint64 reference = entry.now ? entry.now->stopMs : nowMs;
            if (!entry.next && p.startMs >= reference)
                entry.next = std::move(p);
        });
        return result;
    });
}

QFuture<QList<ChannelItem>> AppDatabase::getLiveChannelsWithEpg(QString sourceId,
                                                                std::optional<QString> categoryId,
                                                                QStringList excludedCategoryIds, qint64 nowMs)
{
    return run([sourceId = std::move(sourceId), categoryId = std::move(categoryId),
                excluded = std::move(excludedCategoryIds), nowMs](DatabaseConnection &db) {
        const bool useCategory = categoryId && !categoryId->isEmpty();
        QByteArray sql = "SELECT " + kChannelColumns +
                         " FROM live_channels t WHERE t.source_id = ?1 AND t.epg_channel_id IS NOT NULL "
                         "AND t.epg_channel_id <> '' AND EXISTS (SELECT 1 FROM epg_programs e "
                         "WHERE e.source_id = ?1 AND e.channel_id = LOWER(TRIM(t.epg_channel_id)) "
                         "AND e.stop_ms > ?2)";
        if (useCategory)
            sql += " AND t.category_id = ?3";
        if (!excluded.isEmpty()) {
            QByteArray list;
            for (qsizetype i = 0; i < excluded.size(); ++i)
                list += (i ? ",?" : "?") + QByteArray::number(i + 5);
            sql += " AND t.category_id NOT IN (" + list + ")";
        }
        sql += " ORDER BY t.channel_number ASC, t.name ASC LIMIT ?4";
        Statement s = db.prepare(sql);
        s.bind(1, sourceId);
        s.bind(2, nowMs);
        if (useCategory)
            s.bind(3, *categoryId);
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

QFuture<bool> AppDatabase::toggleFavorite(FavoriteItem item)
{
    return run([item = std::move(item)](DatabaseConnection &db) {
        const QString kindName = catalogKindName(item.kind);
        bool exists = false;
        {
            Statement s =
                db.prepare("SELECT 1 FROM favorites WHERE source_id = ? AND kind = ? AND item_id = ? "
                           "LIMIT 1");
            s.bind(1, item.sourceId);
            s.bind(2, kindName);
            s.bind(3, item.itemId);
            exists = s.step();
        }
        if (exists) {
            Statement s =
                db.prepare("DELETE FROM favorites WHERE source_id = ? AND kind = ? AND item_id = ?");
            s.bind(1, item.sourceId);
            s.bind(2, kindName);
            s.bind(3, item.itemId);
            s.execute();
            return false;
        }
        Statement s =
            db.prepare("INSERT OR REPLACE INTO favorites (source_id, kind, item_id, title, stream_url, "
                       "poster_url, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, item.sourceId);
        s.bind(2, kindName);
        s.bind(3, item.itemId);
        s.bind(4, item.title);
        s.bind(5, item.streamUrl);
        s.bind(6, item.posterUrl);
        s.bind(7, toEpochMs(item.createdAt));
        s.execute();
        return true;
    });
}

QFuture<void> AppDatabase::upsertWatchHistory(WatchHistoryItem item)
{
    return run([item = std::move(item)](DatabaseConnection &db) {
        const QString kindName = catalogKindName(item.kind);
        Statement s =
            db.prepare("INSERT OR REPLACE INTO watch_history (source_id, kind, item_id, title, subtitle, "
                       "stream_url, poster_url, position_ms, duration_ms, updated_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, item.sourceId);
        s.bind(2, kindName);
        s.bind(3, item.itemId);
        s.bind(4, item.title);
        s.bind(5, item.subtitle);
        s.bind(6, item.streamUrl);
        s.bind(7, item.posterUrl);
        s.bind(8, item.positionMs);
        s.bind(9, item.durationMs);
        s.bind(10, toEpochMs(item.updatedAt));
        s.execute();
    });
}

QFuture<void> AppDatabase::setCategoryLock(QString categoryId, CatalogKind kind, bool locked,
                                           QString sourceId)
{
    return run([categoryId = std::move(categoryId), kind, locked,
                sourceId = std::move(sourceId)](DatabaseConnection &db) {
        const QString kindName = catalogKindName(kind);
        Statement s =
            db.prepare("INSERT OR REPLACE INTO category_locks (source_id, kind, category_id, locked) "
                       "VALUES (?, ?, ?, ?)");
        s.bind(1, sourceId);
        s.bind(2, kindName);
        s.bind(3, categoryId);
        s.bind(4, qint64(locked ? 1 : 0));
        s.execute();
    });
}

QFuture<void> AppDatabase::clearAllCategoryLocks()
{
    return run([](DatabaseConnection &db) { db.exec("DELETE FROM category_locks"); });
}

QFuture<void> AppDatabase::_setMaxPageCount(qint64 pages)
{
    return run([pages](DatabaseConnection &db) {
        db.exec(QByteArray("PRAGMA max_page_count = " + QByteArray::number(pages)).constData());
    });
}

} // namespace orvane
