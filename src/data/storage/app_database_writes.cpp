#include "app_database_job.h"

#include "app_error.h"
#include "catalog_feed.h"
#include "guide_rows.h"

#include <QScopeGuard>

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orvane {
namespace {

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

// Drops or recreates a table's secondary indexes; see kRebuildIndexesFrom. The indexes come back with the
// statements of the schema inside the same transaction, so a failure restores them with the rows.
void dropIndexes(DatabaseConnection &db, const QByteArray &table)
{
    for (const IndexDefinition &index : schemaIndexes()) {
        if (table == index.table)
            db.exec(QByteArray("DROP INDEX IF EXISTS ").append(index.name).constData());
    }
}

void createIndexes(DatabaseConnection &db, const QByteArray &table)
{
    for (const IndexDefinition &index : schemaIndexes()) {
        if (table == index.table)
            db.exec(index.sql);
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

// A catalogue table's insert: its name, its column list and the number of columns.
struct TableRows
{
    const char *table;
    const char *head;
    int columns;
};
constexpr TableRows kCategoryRows{"categories", "categories (source_id, category_id, kind, name, sort_order)",
                                  5};
constexpr TableRows kChannelRows{
    "live_channels",
    "live_channels (source_id, stream_id, category_id, name, stream_url, logo_url, "
    "epg_channel_id, channel_number, guide_key)",
    9};
constexpr TableRows kMovieRows{"vod_items",
                               "vod_items (source_id, stream_id, category_id, name, stream_url, poster_url, "
                               "rating, container_extension, added_at, name_key)",
                               10};
constexpr TableRows kSeriesRows{"series_items",
                                "series_items (source_id, series_id, category_id, name, poster_url, "
                                "backdrop_url, plot, cast_info, genre, release_date, rating, last_modified, "
                                "name_key)",
                                13};
constexpr TableRows kEpisodeRows{"m3u_episodes",
                                 "m3u_episodes (source_id, series_id, episode_id, season_number, "
                                 "episode_number, title, stream_url, thumbnail_url)",
                                 8};

const TableRows &tableRows(CatalogTable table)
{
    switch (table) {
    case CatalogTable::categories:
        return kCategoryRows;
    case CatalogTable::liveChannels:
        return kChannelRows;
    case CatalogTable::movies:
        return kMovieRows;
    case CatalogTable::series:
        return kSeriesRows;
    case CatalogTable::episodes:
        break;
    }
    return kEpisodeRows;
}

// Inserts count records with one prepared statement; bind(statement, i) binds record i to the parameters
// 1 .. columns. table: a fixed table name with its column list. One row per statement: a statement writing
// several rows keeps a statement journal (spilled to a temporary file, or page copies in memory) that costs
// as much as the statement runs it saves.
template <typename Bind>
void insertRows(DatabaseConnection &db, const char *table, int columns, qsizetype count, Bind bind)
{
    if (count == 0)
        return;
    Statement s = db.prepare(QByteArray("INSERT OR REPLACE INTO ") + table + " VALUES (" +
                             QByteArray("?, ").repeated(columns - 1) + "?)");
    for (qsizetype i = 0; i < count; ++i) {
        bind(s, i);
        s.execute();
    }
}

} // namespace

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

namespace {

// Which tables of a source a replacement found empty after removing the source's old rows.
struct ClearedSections
{
    bool live = false, movies = false, series = false, episodes = false;
};

// Removes the source's rows of every section the replacement covers (inside its transaction).
ClearedSections clearSections(DatabaseConnection &db, const QString &sourceId, bool live, bool movies,
                              bool series)
{
    ClearedSections empty;
    if (live) {
        deleteBySource(db, "DELETE FROM categories WHERE source_id = ? AND kind = 'live'", sourceId);
        empty.live = clearSourceRows(db, "live_channels", sourceId);
    }
    if (movies) {
        deleteBySource(db, "DELETE FROM categories WHERE source_id = ? AND kind = 'movie'", sourceId);
        empty.movies = clearSourceRows(db, "vod_items", sourceId);
    }
    if (series) {
        deleteBySource(db, "DELETE FROM categories WHERE source_id = ? AND kind = 'series'", sourceId);
        empty.series = clearSourceRows(db, "series_items", sourceId);
        empty.episodes = clearSourceRows(db, "m3u_episodes", sourceId);
    }
    return empty;
}

// Whether a table is filled without its indexes: when the write emptied it and it gets many rows.
bool rebuildsIndexes(CatalogTable table, const ClearedSections &empty, const CatalogFeed::Plan &plan)
{
    switch (table) {
    case CatalogTable::liveChannels:
        return empty.live && plan.channels >= kRebuildIndexesFrom;
    case CatalogTable::movies:
        return empty.movies && plan.movies >= kRebuildIndexesFrom;
    case CatalogTable::series:
        return empty.series && plan.series >= kRebuildIndexesFrom;
    case CatalogTable::episodes:
        return empty.episodes && plan.episodes >= kRebuildIndexesFrom;
    case CatalogTable::categories:
        break;
    }
    return false;
}

void insertBatch(DatabaseConnection &db, const CatalogRowBatch &batch)
{
    insertRows(db, tableRows(batch.table).head, batch.columns, batch.rows, [&](Statement &s, qsizetype row) {
        for (int column = 0; column < batch.columns; ++column) {
            const CatalogRowBatch::Cell &cell = batch.cell(row, column);
            if (cell.size >= 0)
                s.bindUtf8(column + 1, batch.textOf(cell));
            else if (cell.size == CatalogRowBatch::kInteger)
                s.bind(column + 1, cell.value);
            else
                s.bindNull(column + 1);
        }
    });
}

// Tells the producer to stop once the write is over: when the job ends, whether it stored everything or
// failed, or when it is dropped without running. Shared by the copies of the job's function.
class FeedConsumer
{
  public:
    explicit FeedConsumer(std::shared_ptr<CatalogFeed> feed) : m_feed(std::move(feed)) {}
    ~FeedConsumer() { m_feed->abandon(); }
    FeedConsumer(const FeedConsumer &) = delete;
    FeedConsumer &operator=(const FeedConsumer &) = delete;
    CatalogFeed &feed() const { return *m_feed; }

  private:
    std::shared_ptr<CatalogFeed> m_feed;
};

} // namespace

QFuture<void> AppDatabase::replaceCatalogForSource(QString sourceId, ParsedCatalogBundle bundle)
{
    // The records become rows on a thread of their own while the database job stores the rows converted
    // so far, and they are released there as they are converted. Not the shared pool: the database job waits
    // for this thread, so it must never queue behind other pool work.
    auto feed = std::make_shared<CatalogFeed>(bundle);
    try {
        std::thread([feed, bundle = std::move(bundle)]() mutable {
            feed->produce(std::move(bundle));
        }).detach();
    } catch (const std::system_error &error) {
        feed->abandon();
        return QtFuture::makeExceptionalFuture<void>(
            AppError(QStringLiteral("Could not start the catalogue write: %1").arg(error.what())));
    }
    return replaceCatalogForSource(std::move(sourceId), std::move(feed));
}

QFuture<void> AppDatabase::replaceCatalogForSource(QString sourceId, std::shared_ptr<CatalogFeed> feed)
{
    auto consumer = std::make_shared<FeedConsumer>(std::move(feed));
    return run([sourceId = std::move(sourceId), consumer](DatabaseConnection &db) {
        // Ends the producer's wait as soon as this write is over, not when the job's function goes.
        const auto release = qScopeGuard([&] { consumer->feed().abandon(); });
        CatalogFeed &feed = consumer->feed();
        const CatalogFeed::Plan &plan = feed.plan();
        const FastDeleteScope fastDelete(db);
        db.transaction([&] {
            // Nothing is stored for a source deleted meanwhile; the producer then stops on its own.
            if (!sourceExists(db, sourceId))
                return;
            const ClearedSections empty =
                clearSections(db, sourceId, plan.hasLive, plan.hasMovies, plan.hasSeries);
            // The same steps as the whole-bundle write, in whatever order the batches of the tables arrive: a
            // table's indexes go when its first batch comes and return once every row is in.
            bool seen[5] = {};
            std::vector<CatalogTable> rebuilt;
            while (std::optional<CatalogRowBatch> batch = feed.next()) {
                if (!std::exchange(seen[int(batch->table)], true) &&
                    rebuildsIndexes(batch->table, empty, plan)) {
                    dropIndexes(db, tableRows(batch->table).table);
                    rebuilt.push_back(batch->table);
                }
                insertBatch(db, *batch);
            }
            for (const CatalogTable table : rebuilt)
                createIndexes(db, tableRows(table).table);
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
        if (!sourceExists(db, sourceId))
            return;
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

} // namespace orvane
