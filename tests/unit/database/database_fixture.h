/*
 * Helpers for the database tests. wait and failureOf block on the futures that AppDatabase
 * returns, and they turn its AppError into a value. TempDatabase owns a database and key file in a
 * throwaway folder. RawSqlite opens a second plain SQLite connection on the same file to build old
 * or damaged layouts and to read back what was stored. The builders fill catalogue records with
 * predictable ids, names and URLs, and sampleBundle combines them into one source's catalogue: 2
 * live channels, 2 movies and 1 series.
 */
#pragma once

#include "app_database.h"
#include "app_error.h"
#include "secret_sealer.h"

#include <QFuture>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sqlite3.h>

namespace orvane::testing {

// Blocks the test thread (never the application's) until the job is done; rethrows its AppError.
template <typename T> T wait(QFuture<T> future)
{
    // For void jobs only the wait runs; if constexpr keeps result() out of that instantiation,
    // where QFuture<void> has none.
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// The error text of a job that must fail, or an empty text when it succeeded.
template <typename T> QString failureOf(QFuture<T> future)
{
    // Only AppError is caught; any other exception escapes to the test.
    try {
        wait(std::move(future));
    } catch (const AppError &e) {
        return e.message();
    }
    return {};
}

// A database and key file in a fresh temporary folder.
struct TempDatabase
{
    // Declared before db, so it is destroyed after it: the database lets go of its file before the
    // folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;

    TempDatabase() { reopen(); }
    QString path() const { return dir.filePath("orvane_player.db"); }
    QString keyPath() const { return dir.filePath("secret.key"); }
    void reopen(const QString &keyFile = {})
    {
        // The old instance is destroyed before the new one is built, so two AppDatabase objects
        // never hold the same file at once.
        db.reset();
        // An empty keyFile means the usual secret.key; another file opens the same database with a
        // different sealing key.
        db = std::make_unique<AppDatabase>(
            path(), std::make_shared<SecretSealer>(keyFile.isEmpty() ? keyPath() : keyFile));
    }
    // Lets tests write t->call(); after t.db.reset() it yields null until reopen runs.
    AppDatabase *operator->() { return db.get(); }
};

// A second, raw connection for looking at (or preparing) the file behind AppDatabase's back.
struct RawSqlite
{
    sqlite3 *db = nullptr;
    // The open result is not checked; a failed open shows up at the first statement.
    explicit RawSqlite(const QString &path) { sqlite3_open(path.toUtf8().constData(), &db); }
    ~RawSqlite() { sqlite3_close(db); }
    void exec(const char *sql)
    {
        char *error = nullptr;
        // The message is copied before sqlite3_free releases it; QFAIL records the failure and
        // returns from exec only, so the caller carries on.
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const QByteArray message = error;
            sqlite3_free(error);
            QFAIL(message.constData());
        }
    }
    qint64 value(const QByteArray &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        // -1 marks a statement that failed to prepare or returned no row.
        qint64 result = -1;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            result = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return result;
    }
    QString text(const QByteArray &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        QString result;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return result;
    }
    QStringList names(const char *type)
    {
        sqlite3_stmt *stmt = nullptr;
        QStringList out;
        // Internal sqlite_ objects are left out and the names come sorted, so the list can be
        // compared to a fixed alphabetical one.
        sqlite3_prepare_v2(
            db, "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name",
            -1, &stmt, nullptr);
        // SQLITE_STATIC is enough because type outlives every step of this statement.
        sqlite3_bind_text(stmt, 1, type, -1, SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    }
};

inline ChannelItem channel(const QString &src, const QString &id, const QString &cat, qint64 number,
                           OptText epg = std::nullopt)
{
    // Name and URL follow from the id: id c1 gives "Channel c1" and a URL ending in /c1.ts.
    return {src,          id,  cat,   "Channel " + id, "http://h/live/{username}/{password}/" + id + ".ts",
            std::nullopt, epg, number};
}

inline VodItem movie(const QString &src, const QString &id, const QString &cat, const QString &name,
                     OptText rating = std::nullopt, qint64 addedAt = 0)
{
    // The URL is the id plus .mp4 and the container is always mp4; addedAt 0 unless given.
    return {src,    id, cat, name, "http://h/movie/" + id + ".mp4", std::nullopt, rating, QString("mp4"),
            addedAt};
}

inline SeriesItem series(const QString &src, const QString &id, const QString &cat, const QString &name,
                         qint64 lastModified = 0)
{
    // Built field by field; every field not set here keeps its default.
    SeriesItem s;
    s.sourceId = src;
    s.seriesId = id;
    s.categoryId = cat;
    s.name = name;
    s.lastModified = lastModified;
    return s;
}

inline EpgProgram program(const QString &src, const QString &channelId, qint64 start, qint64 stop,
                          const QString &title)
{
    return {src, channelId, start, stop, title, std::nullopt};
}

// Every secondary index with its definition, one per line.
inline QString indexSql(RawSqlite &raw)
{
    // Automatic indexes have no SQL text and drop out; ordering by name makes the text comparable
    // before and after a write. With no index the result is empty.
    return raw.text(
        "SELECT group_concat(name || ': ' || sql, char(10)) FROM (SELECT name, sql FROM sqlite_master "
        "WHERE type = 'index' AND sql IS NOT NULL ORDER BY name)");
}

// Writes that belong to a source need the source to exist.
inline void addSources(AppDatabase &db, const QStringList &ids)
{
    for (const QString &id : ids)
        wait(db.upsertSource(
            MediaSource{.id = id, .name = id, .type = SourceType::m3uUrl, .createdAt = fromEpochMs(0)}));
}

// A small catalogue of all three sections for one source.
inline ParsedCatalogBundle sampleBundle(const QString &src)
{
    ParsedCatalogBundle b;
    b.hasLive = b.hasMovies = b.hasSeries = true;
    // Only c1 carries a guide id, news.one, which the guide tests use; episode e1 belongs to
    // series x1, which later tests look up.
    b.categories = {{src, "l1", CatalogKind::live, "News", 1},
                    {src, "l2", CatalogKind::live, "Sport", 2},
                    {src, "m1", CatalogKind::movie, "Drama", 1},
                    {src, "m2", CatalogKind::movie, "Comedy", 2},
                    {src, "s1", CatalogKind::series, "Shows", 1}};
    b.channels = {channel(src, "c1", "l1", 1, QString("news.one")), channel(src, "c2", "l2", 2)};
    b.movies = {movie(src, "v1", "m1", "Alpha", QString("7.5"), 100),
                movie(src, "v2", "m2", "Beta", QString("8.0"), 200)};
    b.series = {series(src, "x1", "s1", "Show", 5)};
    b.episodes = {{src, "x1", "e1", 1, 1, "Pilot", "http://h/e1.mp4", std::nullopt}};
    return b;
}

} // namespace orvane::testing
