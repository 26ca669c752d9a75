/*
 * Keeps media sources, favorites, watch history and category locks in one database file. All of
 * its database work is done as jobs on a one-thread pool over a single connection. Each public
 * method captures its arguments by value, hands a job to run or startFinalWrite, and returns a
 * future for the job's result. Passwords are sealed and stored as base64 text, and they are
 * unsealed when sources are read back. Writes that depend on a source run in a transaction that
 * first checks the source still exists.
 */
#include "app_database.h"

#include "app_database_job.h"
#include "app_error.h"
#include "app_paths.h"
#include "secret_sealer.h"

#include <QDir>

namespace orvane {

// Created on the first call and never deleted, so its destructor does not run at process exit; the
// file lives in the app data folder.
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
    // Without a given sealer a default one is made, so the jobs below always have a sealer to use.
    if (!m_sealer)
        m_sealer = std::make_shared<SecretSealer>();
    // One thread that is never retired when idle, so the jobs on this pool run one after another
    // on the same thread.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

AppDatabase::~AppDatabase()
{
    // The wait happens here in the body because members such as the connection are destroyed only
    // after the body returns.
    m_pool.waitForDone();
}

void AppDatabase::close(std::chrono::milliseconds grace)
{
    // A watch history write asked for before (the player's final position) is the one job that still
    // starts: it runs next, after the job in flight ends or is interrupted (startFinalWrite).
    m_closed = true;
    // grace bounds only the first wait. If jobs are still running after it, the connection is
    // interrupted and the second wait has no limit, so close returns only once the pool is empty.
    if (!m_pool.waitForDone(int(grace.count()))) {
        m_connection->interruptUnlessFinalWrite();
        m_pool.waitForDone();
    }
    m_connection->closeFinished();
}

QFuture<QList<MediaSource>> AppDatabase::getAllSources()
{
    // The sealer is captured as a shared pointer, so the job keeps it alive while it runs.
    return run([sealer = m_sealer](DatabaseConnection &db) {
        Statement s =
            db.prepare("SELECT id, name, type, created_at, server_url, username, password, m3u_url, "
                       "file_path, epg_url, exp_date, max_connections, last_synced_at "
                       "FROM media_sources ORDER BY created_at DESC");
        QList<MediaSource> sources;
        // Rows come newest first by creation time, and the column numbers below follow the SELECT
        // list.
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
            // A NULL sync time leaves lastSyncedAt empty.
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
        // The sealed bytes are stored as base64 Latin-1 text, which is the form getAllSources
        // decodes.
        if (source.password)
            sealed = QString::fromLatin1(sealer->seal(source.password->toUtf8()).toBase64());
        const QString type = sourceTypeName(source.type);
        // INSERT OR REPLACE deletes any row that clashes on a unique key and inserts this one, so
        // every column is rewritten from the given source.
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
        // A source that has never synced stores NULL, which reads back as no sync time.
        if (source.lastSyncedAt)
            s.bind(13, toEpochMs(*source.lastSyncedAt));
        else
            s.bindNull(13);
        s.execute();
    });
}

QFuture<void> AppDatabase::updateSourceLastSynced(QString sourceId, QDateTime time)
{
    // Touches only an existing row, so a deleted source stays deleted.
    return run([sourceId = std::move(sourceId), ms = toEpochMs(time)](DatabaseConnection &db) {
        Statement s = db.prepare("UPDATE media_sources SET last_synced_at = ? WHERE id = ?");
        s.bind(1, ms);
        s.bind(2, sourceId);
        s.execute();
    });
}

QFuture<bool> AppDatabase::toggleFavorite(FavoriteItem item)
{
    return run([item = std::move(item)](DatabaseConnection &db) {
        // Returns true when the item is a favorite afterwards, and false when it was removed or
        // when its source no longer exists.
        return db.transaction([&] {
            if (!sourceExists(db, item.sourceId))
                return false;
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
            // An existing row is removed, so two calls with the same item first add it and then
            // remove it.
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
    });
}

QFuture<void> AppDatabase::upsertWatchHistory(WatchHistoryItem item)
{
    // Also the player's last position as the window closes.
    return startFinalWrite(m_pool, *m_connection, [item = std::move(item)](DatabaseConnection &db) {
        // A watch entry for a source that no longer exists is dropped inside the transaction
        // instead of being inserted.
        db.transaction([&] {
            if (!sourceExists(db, item.sourceId))
                return;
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
    });
}

QFuture<void> AppDatabase::setCategoryLock(QString categoryId, CatalogKind kind, bool locked,
                                           QString sourceId)
{
    return run([categoryId = std::move(categoryId), kind, locked,
                sourceId = std::move(sourceId)](DatabaseConnection &db) {
        db.transaction([&] {
            // A lock for an unknown source is ignored without any error.
            if (!sourceExists(db, sourceId))
                return;
            const QString kindName = catalogKindName(kind);
            Statement s =
                db.prepare("INSERT OR REPLACE INTO category_locks (source_id, kind, category_id, locked) "
                           "VALUES (?, ?, ?, ?)");
            s.bind(1, sourceId);
            s.bind(2, kindName);
            s.bind(3, categoryId);
            // The lock is stored as the integer 1 or 0.
            s.bind(4, qint64(locked ? 1 : 0));
            s.execute();
        });
    });
}

QFuture<void> AppDatabase::clearAllCategoryLocks()
{
    // Removes the locks of every source and kind at once.
    return run([](DatabaseConnection &db) { db.exec("DELETE FROM category_locks"); });
}

QFuture<void> AppDatabase::_setMaxPageCount(qint64 pages)
{
    return run([pages](DatabaseConnection &db) {
        // The page count is formatted into the statement text; as a qint64 it can only add digits
        // and an optional minus sign.
        db.exec(QByteArray("PRAGMA max_page_count = " + QByteArray::number(pages)).constData());
    });
}

} // namespace orvane
