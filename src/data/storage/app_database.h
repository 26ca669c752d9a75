#pragma once

#include "catalog_models.h"
#include "guide_rows.h"

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace orvane {

class SecretSealer;
class DatabaseConnection;
class CatalogFeed;

// Owner of the one SQLite connection to the catalogue file. The connection lives on one dedicated worker
// thread; every operation is one job there (a statement or a whole transaction) and returns a QFuture that
// finishes with the result or with an AppError. Callers never block: co_await the future (QCoro).
// The file is opened by the first job; when opening fails every job fails, and a later job tries again.
class AppDatabase
{
  public:
    static constexpr int kSchemaVersion = 5;
    static constexpr int kLivePageSize = 200;
    static constexpr int kVodPageSize = 120;
    static constexpr int kEpgChunkSize = 400;
    static constexpr int kEpgBatchSize = 4000;
    static constexpr int kWithEpgLimit = 150;
    static constexpr int kHistoryLimit = 25;

    // The process-wide instance on "orvane_player.db" in appDataDir(); created on first use.
    static AppDatabase &instance();

    // filePath: the database file (its folder is created). sealer: seals passwords; the default uses the
    // per-user key in appDataDir().
    explicit AppDatabase(QString filePath, std::shared_ptr<SecretSealer> sealer = nullptr);
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    QString filePath() const { return m_filePath; }

    // Application quit: no job starts any more (each fails with "Catalogue database closed"), and the job
    // in flight gets `grace` to finish before it is interrupted (its transaction then rolls back). Returns
    // once the worker is idle. Irreversible.
    void close(std::chrono::milliseconds grace = std::chrono::milliseconds(300));

    // Sources
    QFuture<QList<MediaSource>> getAllSources();
    QFuture<void> upsertSource(MediaSource source);
    QFuture<void> deleteSource(QString id);
    QFuture<void> updateSourceLastSynced(QString sourceId, QDateTime time);

    // Catalogue writes (one transaction each; rolled back whole on failure)
    // A whole bundle goes through the feed below, converted on a thread of its own while the rows are stored.
    QFuture<void> replaceCatalogForSource(QString sourceId, ParsedCatalogBundle bundle);
    // The write fed batch by batch while the feed's producer still converts the rest; it waits for the
    // producer's last batch inside the transaction and fails (rolled back) when the producer fails.
    QFuture<void> replaceCatalogForSource(QString sourceId, std::shared_ptr<CatalogFeed> feed);
    QFuture<void> replaceEpg(QString sourceId, QList<EpgProgram> programs);
    // The same from the compact form a guide sync collects (every row belongs to sourceId).
    QFuture<void> replaceEpg(QString sourceId, GuideRows rows);

    // Catalogue reads. excludedCategoryIds: categories hidden by the parental lock.
    // sort: "newest" (default), "rating", "az"; anything else is "newest".
    QFuture<CatalogCounts> getCatalogCounts(QString sourceId);
    QFuture<QList<MediaCategory>> getCategories(QString sourceId, CatalogKind kind);
    QFuture<QHash<QString, qint64>> getCategoryItemCounts(QString sourceId, CatalogKind kind);
    // limit: one page by default; a list that comes back to a deep row reads every row up to it at once.
    QFuture<QList<ChannelItem>> getLiveChannels(QString sourceId, std::optional<QString> categoryId,
                                                QStringList excludedCategoryIds, bool favoritesOnly,
                                                int offset, int limit = kLivePageSize);
    QFuture<QList<VodItem>> getVodItems(QString sourceId, std::optional<QString> categoryId,
                                        QStringList excludedCategoryIds, bool favoritesOnly, int offset,
                                        std::optional<QString> search = std::nullopt,
                                        QString sort = QStringLiteral("newest"), int limit = kVodPageSize);
    QFuture<QList<SeriesItem>> getSeriesItems(QString sourceId, std::optional<QString> categoryId,
                                              QStringList excludedCategoryIds, bool favoritesOnly, int offset,
                                              std::optional<QString> search = std::nullopt,
                                              QString sort = QStringLiteral("newest"),
                                              int limit = kVodPageSize);
    // Season number -> episodes, seasons ascending.
    QFuture<QMap<qint64, QList<EpisodeItem>>> getM3uEpisodes(QString sourceId, QString seriesId);
    QFuture<QList<FavoriteItem>> getFavorites(QString sourceId);
    QFuture<QList<WatchHistoryItem>> getWatchHistory(QString sourceId);
    QFuture<std::optional<WatchHistoryItem>> getWatchHistoryItem(QString itemId, CatalogKind kind,
                                                                 QString sourceId);
    // channelIds must be normalised (EpgProgram::normalizeId). Channels without programmes are absent.
    QFuture<QHash<QString, QList<EpgProgram>>> getPrograms(QString sourceId, QStringList channelIds,
                                                           qint64 fromMs, qint64 toMs);
    QFuture<QHash<QString, NowNext>> getNowNext(QString sourceId, QStringList channelIds, qint64 nowMs);
    QFuture<QList<ChannelItem>> getLiveChannelsWithEpg(QString sourceId, std::optional<QString> categoryId,
                                                       QStringList excludedCategoryIds, qint64 nowMs);
    // Lock key ("live:12") -> locked.
    QFuture<QHash<QString, bool>> getCategoryLocks(QString sourceId);

    // Other writes
    QFuture<bool> toggleFavorite(FavoriteItem item); // true: now a favourite
    QFuture<void> upsertWatchHistory(WatchHistoryItem item);
    QFuture<void> setCategoryLock(QString categoryId, CatalogKind kind, bool locked, QString sourceId);
    QFuture<void> clearAllCategoryLocks();

    // Test hooks: number of guide window queries run so far; cap the file size (PRAGMA max_page_count).
    quint64 _guideQueryCount() const { return m_guideQueries.load(); }
    QFuture<void> _setMaxPageCount(qint64 pages);

  private:
    template <typename Fn> auto run(Fn &&fn);

    QString m_filePath;
    std::shared_ptr<SecretSealer> m_sealer;
    std::unique_ptr<DatabaseConnection> m_connection; // used only on the worker thread
    std::atomic<quint64> m_guideQueries{0};
    std::atomic<bool> m_closed{false};
    QThreadPool m_pool;
};

} // namespace orvane
