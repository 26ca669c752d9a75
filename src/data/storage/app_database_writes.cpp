#include "app_database_job.h"

#include "app_error.h"
#include "guide_rows.h"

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

QFuture<void> AppDatabase::replaceCatalogForSource(QString sourceId, ParsedCatalogBundle bundle)
{
    return run([sourceId = std::move(sourceId), bundle = std::move(bundle)](DatabaseConnection &db) {
        const FastDeleteScope fastDelete(db);
        db.transaction([&] {
            if (!sourceExists(db, sourceId))
                return;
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
