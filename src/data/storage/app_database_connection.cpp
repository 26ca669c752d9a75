#include "app_database_connection.h"

#include "app_database.h"
#include "app_error.h"
#include "app_paths.h"
#include "catalog_models.h"
#include "storage_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <cerrno>

#include <sqlite3.h>

namespace orvane {
namespace {

constexpr int kSchemaVersion = AppDatabase::kSchemaVersion;

constexpr const char *kMediaSources[] = {
    "CREATE TABLE IF NOT EXISTS media_sources (id TEXT PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL, "
    "created_at INTEGER NOT NULL, server_url TEXT, username TEXT, password TEXT, m3u_url TEXT, file_path "
    "TEXT, "
    "epg_url TEXT, exp_date TEXT, max_connections TEXT, last_synced_at INTEGER)",
};

constexpr const char *kCatalogTables[] = {
    "CREATE TABLE IF NOT EXISTS categories (source_id TEXT NOT NULL, category_id TEXT NOT NULL, "
    "kind TEXT NOT NULL, name TEXT NOT NULL, sort_order INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY (source_id, kind, category_id))",
    "CREATE TABLE IF NOT EXISTS live_channels (source_id TEXT NOT NULL, stream_id TEXT NOT NULL, "
    "category_id TEXT NOT NULL, name TEXT NOT NULL, stream_url TEXT NOT NULL, logo_url TEXT, "
    "epg_channel_id TEXT, channel_number INTEGER NOT NULL DEFAULT 0, guide_key TEXT, "
    "PRIMARY KEY (source_id, stream_id))",
    "CREATE TABLE IF NOT EXISTS vod_items (source_id TEXT NOT NULL, stream_id TEXT NOT NULL, "
    "category_id TEXT NOT NULL, name TEXT NOT NULL, stream_url TEXT NOT NULL, poster_url TEXT, rating TEXT, "
    "container_extension TEXT, added_at INTEGER NOT NULL DEFAULT 0, name_key TEXT NOT NULL DEFAULT '', "
    "PRIMARY KEY (source_id, stream_id))",
    "CREATE TABLE IF NOT EXISTS series_items (source_id TEXT NOT NULL, series_id TEXT NOT NULL, "
    "category_id TEXT NOT NULL, name TEXT NOT NULL, poster_url TEXT, backdrop_url TEXT, plot TEXT, "
    "cast_info TEXT, genre TEXT, release_date TEXT, rating TEXT, last_modified INTEGER NOT NULL DEFAULT 0, "
    "name_key TEXT NOT NULL DEFAULT '', PRIMARY KEY (source_id, series_id))",
    "CREATE TABLE IF NOT EXISTS favorites (source_id TEXT NOT NULL, kind TEXT NOT NULL, item_id TEXT NOT "
    "NULL, "
    "title TEXT NOT NULL, stream_url TEXT NOT NULL, poster_url TEXT, created_at INTEGER NOT NULL, "
    "PRIMARY KEY (source_id, kind, item_id))",
    "CREATE TABLE IF NOT EXISTS watch_history (source_id TEXT NOT NULL, kind TEXT NOT NULL, "
    "item_id TEXT NOT NULL, title TEXT NOT NULL, subtitle TEXT, stream_url TEXT NOT NULL, poster_url TEXT, "
    "position_ms INTEGER NOT NULL DEFAULT 0, duration_ms INTEGER NOT NULL DEFAULT 0, "
    "updated_at INTEGER NOT NULL, PRIMARY KEY (source_id, kind, item_id))",
};

constexpr const char *kGuideTables[] = {
    "CREATE TABLE IF NOT EXISTS epg_programs (source_id TEXT NOT NULL, channel_id TEXT NOT NULL, "
    "start_ms INTEGER NOT NULL, stop_ms INTEGER NOT NULL, title TEXT NOT NULL, description TEXT, "
    "PRIMARY KEY (source_id, channel_id, start_ms))",
    "CREATE TABLE IF NOT EXISTS category_locks (source_id TEXT NOT NULL, kind TEXT NOT NULL, "
    "category_id TEXT NOT NULL, locked INTEGER NOT NULL, PRIMARY KEY (source_id, kind, category_id))",
};

constexpr const char *kEpisodeTables[] = {
    "CREATE TABLE IF NOT EXISTS m3u_episodes (source_id TEXT NOT NULL, series_id TEXT NOT NULL, "
    "episode_id TEXT NOT NULL, season_number INTEGER NOT NULL DEFAULT 1, "
    "episode_number INTEGER NOT NULL DEFAULT 1, title TEXT NOT NULL, stream_url TEXT NOT NULL, "
    "thumbnail_url TEXT, PRIMARY KEY (source_id, series_id, episode_id))",
};

// The indexes of the schema; the "order" and "newest"/"rating"/"az" ones serve the first page of the
// whole-source orderings (no category) without sorting every row. They are additions to the catalogue
// tables; nothing else depends on them.
constexpr IndexDefinition kIndexes[] = {
    {"categories", "idx_categories_lookup",
     "CREATE INDEX IF NOT EXISTS idx_categories_lookup ON categories (source_id, kind, sort_order)"},
    {"live_channels", "idx_live_cat",
     "CREATE INDEX IF NOT EXISTS idx_live_cat ON live_channels (source_id, category_id, channel_number)"},
    {"vod_items", "idx_vod_cat",
     "CREATE INDEX IF NOT EXISTS idx_vod_cat ON vod_items (source_id, category_id, added_at DESC)"},
    {"series_items", "idx_series_cat",
     "CREATE INDEX IF NOT EXISTS idx_series_cat ON series_items (source_id, category_id, last_modified "
     "DESC)"},
    {"m3u_episodes", "idx_m3u_ep_series",
     "CREATE INDEX IF NOT EXISTS idx_m3u_ep_series ON m3u_episodes "
     "(source_id, series_id, season_number, episode_number)"},
    {"live_channels", "idx_live_order",
     "CREATE INDEX IF NOT EXISTS idx_live_order ON live_channels (source_id, channel_number, name)"},
    {"live_channels", "idx_live_guide",
     "CREATE INDEX IF NOT EXISTS idx_live_guide ON live_channels (source_id, guide_key) "
     "WHERE guide_key IS NOT NULL"},
    {"vod_items", "idx_vod_newest",
     "CREATE INDEX IF NOT EXISTS idx_vod_newest ON vod_items (source_id, added_at DESC, name)"},
    {"vod_items", "idx_vod_rating",
     "CREATE INDEX IF NOT EXISTS idx_vod_rating ON vod_items "
     "(source_id, COALESCE(CAST(rating AS REAL), 0) DESC, name)"},
    {"vod_items", "idx_vod_name_key",
     "CREATE INDEX IF NOT EXISTS idx_vod_name_key ON vod_items (source_id, name_key)"},
    {"series_items", "idx_series_newest",
     "CREATE INDEX IF NOT EXISTS idx_series_newest ON series_items (source_id, last_modified DESC, name)"},
    {"series_items", "idx_series_rating",
     "CREATE INDEX IF NOT EXISTS idx_series_rating ON series_items "
     "(source_id, COALESCE(CAST(rating AS REAL), 0) DESC, name)"},
    {"series_items", "idx_series_name_key",
     "CREATE INDEX IF NOT EXISTS idx_series_name_key ON series_items (source_id, name_key)"},
};

template <size_t N> void execAll(DatabaseConnection &db, const char *const (&statements)[N])
{
    for (const char *sql : statements)
        db.exec(sql);
}

// normalize_guide_id(text): the guide id as the stored programmes carry it (Unicode lower case, every kind of
// white space trimmed), NULL when blank. SQLite's LOWER and TRIM know ASCII letters and spaces only.
void normalizeGuideId(sqlite3_context *context, int, sqlite3_value **argv)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QString key =
        text ? EpgProgram::normalizeId(QString::fromUtf8(text, sqlite3_value_bytes(argv[0]))) : QString();
    if (key.isEmpty()) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray utf8 = key.toUtf8();
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool hasColumn(DatabaseConnection &db, const char *table, const char *column)
{
    Statement s =
        db.prepare(QByteArray("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?", false);
    s.bind(1, QString::fromLatin1(column));
    return s.step();
}

// Upgrade step to version 5: movies and series get the search and A-Z key of their names (catalogNameKey),
// filled for the rows already stored; the A-Z indexes on LOWER(name) give way to indexes on the key.
// A file below version 5 that has the column was opened by an older version since: the rows it wrote have
// no key, and it made its index again. Current files are left alone.
void addNameKeys(DatabaseConnection &db, bool olderVersion)
{
    for (const auto &[table, formerIndex] :
         {std::pair{"vod_items", "idx_vod_az"}, std::pair{"series_items", "idx_series_az"}}) {
        const bool missing = !hasColumn(db, table, "name_key");
        if (!missing && !olderVersion)
            continue;
        db.exec(QByteArray("DROP INDEX IF EXISTS ").append(formerIndex).constData());
        if (missing)
            db.exec(QByteArray("ALTER TABLE ")
                        .append(table)
                        .append(" ADD COLUMN name_key TEXT NOT NULL DEFAULT ''")
                        .constData());
        // Read first, then written: rows updated while a scan of the same table runs may be met again.
        QList<std::pair<qint64, QString>> names;
        {
            Statement read =
                db.prepare(QByteArray("SELECT rowid, name FROM ") + table + " WHERE name_key = ''", false);
            while (read.step())
                names.append({read.integer(0), read.text(1)});
        }
        Statement write =
            db.prepare(QByteArray("UPDATE ") + table + " SET name_key = ? WHERE rowid = ?", false);
        for (const auto &[rowid, name] : std::as_const(names)) {
            write.bind(1, catalogNameKey(name));
            write.bind(2, rowid);
            write.execute();
        }
    }
}

} // namespace

std::span<const IndexDefinition> schemaIndexes()
{
    return kIndexes;
}

Statement::Statement(DatabaseConnection &connection, sqlite3_stmt *stmt, bool owned)
    : m_connection(&connection), m_stmt(stmt), m_owned(owned)
{
}

Statement::Statement(Statement &&other) noexcept
    : m_connection(other.m_connection), m_stmt(other.m_stmt), m_owned(other.m_owned),
      m_borrowed(other.m_borrowed), m_text(std::move(other.m_text))
{
    other.m_stmt = nullptr;
    other.m_borrowed = nullptr;
}

Statement::~Statement()
{
    if (!m_stmt)
        return;
    if (m_owned) {
        sqlite3_finalize(m_stmt);
    } else {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    if (m_borrowed)
        *m_borrowed = false;
}

void Statement::bind(int index, const QString &value)
{
    // The database is UTF-8: text bound as UTF-16 would be converted (and copied) by SQLite for every value.
    if (index < 1)
        m_connection->fail(QStringLiteral("bind"), SQLITE_RANGE);
    if (size_t(index) > m_text.size())
        m_text.resize(size_t(std::max(index, sqlite3_bind_parameter_count(m_stmt))));
    QByteArray &buffer = m_text[size_t(index - 1)];
    const qsizetype length = value.size();
    buffer.resize(length * 3);
    const auto *in = reinterpret_cast<const char16_t *>(value.constData());
    char *out = buffer.data();
    qsizetype i = 0;
    for (; i < length && in[i] < 0x80; ++i)
        *out++ = char(in[i]);
    if (i < length) {
        QStringEncoder encoder(QStringEncoder::Utf8);
        out = encoder.appendToBuffer(out, QStringView(in + i, length - i));
    }
    // SQLITE_STATIC: the buffer stays untouched until this parameter is bound again or the statement is
    // reset.
    const int rc =
        sqlite3_bind_text(m_stmt, index, buffer.constData(), int(out - buffer.constData()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        m_connection->fail(QStringLiteral("bind"), rc);
}

void Statement::bindUtf8(int index, QByteArrayView value)
{
    // A null pointer would bind NULL; an empty text stays an empty text.
    const char *data = value.data() ? value.data() : "";
    const int rc = sqlite3_bind_text(m_stmt, index, data, int(value.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        m_connection->fail(QStringLiteral("bind"), rc);
}

void Statement::bindUtf8(int index, std::optional<QByteArrayView> value)
{
    if (value)
        bindUtf8(index, *value);
    else
        bindNull(index);
}

void Statement::bind(int index, const std::optional<QString> &value)
{
    if (value)
        bind(index, *value);
    else
        bindNull(index);
}

void Statement::bind(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        m_connection->fail(QStringLiteral("bind"), rc);
}

void Statement::bindNull(int index)
{
    const int rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK)
        m_connection->fail(QStringLiteral("bind"), rc);
}

bool Statement::step()
{
    // sqlite3_interrupt() only reaches statements that run at that moment; a transaction's next statement
    // would start afresh.
    if (m_connection->isInterrupted())
        m_connection->fail(QStringLiteral("query"), SQLITE_INTERRUPT);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_connection->fail(QStringLiteral("query"), rc);
}

void Statement::execute()
{
    while (step()) {
    }
    sqlite3_reset(m_stmt);
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

QString Statement::text(int column) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column)) : QString();
}

std::optional<QString> Statement::optText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

DatabaseConnection::DatabaseConnection(QString filePath) : m_filePath(std::move(filePath)) {}

DatabaseConnection::~DatabaseConnection()
{
    close();
}

void DatabaseConnection::close()
{
    for (const CachedStatement &entry : m_recent)
        sqlite3_finalize(entry.stmt);
    m_recent.clear();
    m_cache.clear();
    std::lock_guard lock(m_handleMutex);
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void DatabaseConnection::interrupt()
{
    m_interrupted = true;
    std::lock_guard lock(m_handleMutex);
    if (m_db)
        sqlite3_interrupt(m_db);
}

bool DatabaseConnection::beginFinalWrite()
{
    const std::lock_guard lock(m_finalMutex);
    if (m_closeFinished)
        return false;
    m_finalWriteRunning = true;
    m_interrupted = false; // the job before it is over
    return true;
}

void DatabaseConnection::endFinalWrite()
{
    const std::lock_guard lock(m_finalMutex);
    m_finalWriteRunning = false;
}

void DatabaseConnection::interruptUnlessFinalWrite()
{
    const std::lock_guard lock(m_finalMutex);
    if (!m_finalWriteRunning)
        interrupt();
}

void DatabaseConnection::closeFinished()
{
    const std::lock_guard lock(m_finalMutex);
    m_closeFinished = true;
}

void DatabaseConnection::fail(const QString &what) const
{
    throw AppError(QStringLiteral("Catalogue database: %1").arg(what));
}

void DatabaseConnection::fail(const QString &what, int code) const
{
    // An interrupt seen before SQLite ran anything leaves no message on the handle.
    const QString message = m_db && code != SQLITE_INTERRUPT ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                                             : QString::fromUtf8(sqlite3_errstr(code));
    raise(QStringLiteral("Catalogue database: %1 failed: %2 (%3)").arg(what, message).arg(code), code);
}

void DatabaseConnection::raise(const QString &message, int code) const
{
    const int systemError = m_db ? sqlite3_system_errno(m_db) : 0;
    const QString folder = QFileInfo(m_filePath).absolutePath();
    switch (code & 0xff) {
    case SQLITE_FULL:
        throw StorageError(StorageError::Cause::DiskFull, folder, message);
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        throw StorageError(StorageError::Cause::NotWritable, folder, message);
    case SQLITE_IOERR:
        if (systemError == ENOSPC || systemError == EDQUOT)
            throw StorageError(StorageError::Cause::DiskFull, folder, message);
        if (systemError == EACCES || systemError == EPERM || systemError == EROFS)
            throw StorageError(StorageError::Cause::NotWritable, folder, message);
        break;
    default:
        break;
    }
    throw AppError(message);
}

void DatabaseConnection::ensureOpen()
{
    if (m_db)
        return;
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath()))
        throw StorageError(StorageError::Cause::NotWritable, info.absolutePath(),
                           QStringLiteral("Catalogue database: cannot create the folder of %1")
                               .arg(info.absoluteFilePath()));
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(m_filePath).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    {
        std::lock_guard lock(m_handleMutex);
        m_db = db;
    }
    try {
        if (rc != SQLITE_OK)
            fail(QStringLiteral("open"), rc);
        makeDatabaseFilesPrivate(m_filePath);
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, 5000);
        sqlite3_create_function(m_db, "normalize_guide_id", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                normalizeGuideId, nullptr, nullptr);
        // A statement that started just before interrupt() would not see it: SQLite forgets an interrupt
        // that arrives while no statement runs. The handler looks at the flag every 1000 steps.
        sqlite3_progress_handler(
            m_db, 1000,
            [](void *self) { return static_cast<DatabaseConnection *>(self)->isInterrupted() ? 1 : 0; },
            this);
        configure();
        migrate();
    } catch (...) {
        close();
        throw;
    }
}

void DatabaseConnection::configure()
{
    // Run as queries (the journal pragma answers with a row); failures, e.g. on read-only media, are ignored.
    const auto query = [this](const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    };
    if (query("PRAGMA journal_mode=WAL"))
        query("PRAGMA synchronous=NORMAL");
    query("PRAGMA cache_size=-65536");
}

void DatabaseConnection::migrate()
{
    const int version = userVersion();
    // Deferred: when everything is in place nothing is written, so a current file on read-only media opens.
    transaction("BEGIN", [&] {
        // New files, the upgrade steps from versions 1-4 (v1: media_sources; <2: catalogue tables; <3: guide
        // and locks; <4: M3U episodes; <5: the channels' guide keys, the names' search keys) and newer files
        // all end with every table and column present. Every statement is IF NOT EXISTS (the column is added
        // when missing), so running them all equals running the missing steps, and a file whose version
        // claims tables it lacks is repaired as well.
        execAll(*this, kMediaSources);
        execAll(*this, kCatalogTables);
        execAll(*this, kGuideTables);
        execAll(*this, kEpisodeTables);
        // <5: the normalised guide id of each channel, filled from the stored guide ids.
        // A file below 5 that has the column was opened by an older version since, which left it empty in
        // the rows it wrote.
        const bool olderVersion = version < kSchemaVersion;
        const bool guideKeyMissing = !hasColumn(*this, "live_channels", "guide_key");
        if (guideKeyMissing)
            exec("ALTER TABLE live_channels ADD COLUMN guide_key TEXT");
        if (guideKeyMissing || olderVersion)
            exec("UPDATE live_channels SET guide_key = normalize_guide_id(epg_channel_id) "
                 "WHERE guide_key IS NULL AND epg_channel_id IS NOT NULL");
        addNameKeys(*this, olderVersion);
        for (const IndexDefinition &index : kIndexes)
            exec(index.sql);
        if (version != kSchemaVersion)
            exec(QByteArray("PRAGMA user_version = " + QByteArray::number(kSchemaVersion)).constData());
    });
}

int DatabaseConnection::userVersion()
{
    Statement stmt = prepare("PRAGMA user_version", false);
    return stmt.step() ? int(stmt.integer(0)) : 0;
}

Statement DatabaseConnection::prepare(const QByteArray &sql, bool cache)
{
    if (!m_db)
        fail(QStringLiteral("the file is not open"));
    bool cacheable = cache;
    if (cache) {
        const auto found = m_cache.constFind(sql);
        if (found != m_cache.cend()) {
            const CacheEntry entry = *found;
            m_recent.splice(m_recent.begin(), m_recent, entry);
            if (!entry->borrowed)
                return borrow(*entry);
            cacheable = false; // in use further up the stack: this one is prepared and owned
        }
    }
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()),
                                      cacheable ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(QStringLiteral("prepare"), rc);
    }
    if (cacheable && (m_cache.size() < kMaxCachedStatements || evictLeastRecentlyUsed())) {
        m_recent.push_front({sql, stmt, false});
        m_cache.insert(sql, m_recent.begin());
        return borrow(m_recent.front());
    }
    return Statement(*this, stmt, true);
}

Statement DatabaseConnection::borrow(CachedStatement &entry)
{
    entry.borrowed = true;
    Statement statement(*this, entry.stmt, false);
    statement.m_borrowed = &entry.borrowed;
    return statement;
}

bool DatabaseConnection::evictLeastRecentlyUsed()
{
    // Paging and guide queries have one text per list length; without eviction the first texts seen
    // would fill the cache for good and every later one would be prepared on each call.
    for (auto it = m_recent.end(); it != m_recent.begin();) {
        --it;
        if (it->borrowed)
            continue;
        sqlite3_finalize(it->stmt);
        m_cache.remove(it->sql);
        m_recent.erase(it);
        return true;
    }
    return false;
}

void DatabaseConnection::exec(const char *sql)
{
    if (isInterrupted()) // a COMMIT included: the transaction then rolls back
        fail(QString::fromUtf8(sql).section(u' ', 0, 1), SQLITE_INTERRUPT);
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        raise(QStringLiteral("Catalogue database: %1 failed: %2 (%3)")
                  .arg(QString::fromUtf8(sql).section(u' ', 0, 1), message)
                  .arg(rc),
              rc);
    }
}

void DatabaseConnection::rollback()
{
    // SQLite may already have rolled back on its own (e.g. after SQLITE_FULL).
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace orvane
