#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane {

class DatabaseConnection;

// One secondary index of the schema; sql is its CREATE INDEX IF NOT EXISTS statement.
struct IndexDefinition
{
    const char *table;
    const char *name;
    const char *sql;
};

// Every secondary index the schema creates (primary keys not included).
std::span<const IndexDefinition> schemaIndexes();

// A prepared statement borrowed from the connection's cache (or owned when not cached). Reset and unbound
// when it goes out of scope. Text is bound as UTF-8 held by the statement (one buffer per parameter, reused),
// so SQLite neither converts nor copies it and the bound QString may go away at once.
class Statement
{
  public:
    Statement(DatabaseConnection &connection, sqlite3_stmt *stmt, bool owned);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement &operator=(Statement &&) = delete;

    void bind(int index, const QString &value);
    void bind(int index, const std::optional<QString> &value);
    // UTF-8 bound without a copy: the bytes must stay until the statement has run.
    void bindUtf8(int index, QByteArrayView value);
    void bindUtf8(int index, std::optional<QByteArrayView> value);
    void bind(int index, qint64 value);
    void bindNull(int index);

    // true while a row is available; throws AppError on failure.
    bool step();
    // Runs a statement that yields no rows and makes it ready for the next binding.
    void execute();
    // Ends a run (early or not) so that the statement can run again; the bindings stay.
    void reset();

    QString text(int column) const;
    std::optional<QString> optText(int column) const;
    qint64 integer(int column) const;
    bool isNull(int column) const;

  private:
    friend class DatabaseConnection;

    DatabaseConnection *m_connection;
    sqlite3_stmt *m_stmt;
    bool m_owned;
    bool *m_borrowed = nullptr;     // the cache entry's in-use mark, cleared when this goes
    std::vector<QByteArray> m_text; // by parameter index - 1
};

// One SQLite connection, used by one thread at a time (the database worker).
class DatabaseConnection
{
  public:
    explicit DatabaseConnection(QString filePath);
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection &) = delete;
    DatabaseConnection &operator=(const DatabaseConnection &) = delete;

    // Opens, configures and brings the schema to the current version; throws AppError and stays closed on
    // failure, so a later call tries again.
    void ensureOpen();
    bool isOpen() const { return m_db != nullptr; }
    // Any thread, for closing: the running statement and every later one fail (their transaction rolls
    // back). Irreversible, apart from the final writes below.
    void interrupt();

    // Quit: a final write (the player's last position) asked for before the close ends still runs, after
    // the job before it was interrupted, and is never interrupted itself. beginFinalWrite() is false once
    // closeFinished() ran.
    bool beginFinalWrite();
    void endFinalWrite();
    void interruptUnlessFinalWrite();
    void closeFinished();
    bool isInterrupted() const { return m_interrupted.load(std::memory_order_relaxed); }

    // Prepared statements are cached by text, least recently used evicted first. A text whose cached
    // statement is still borrowed gets a statement of its own.
    static constexpr int kMaxCachedStatements = 128;
    Statement prepare(const QByteArray &sql, bool cache = true);
    int cachedStatementCount() const { return int(m_cache.size()); }
    bool isCached(const QByteArray &sql) const { return m_cache.contains(sql); }
    void exec(const char *sql);
    int userVersion();

    [[noreturn]] void fail(const QString &what) const;
    [[noreturn]] void fail(const QString &what, int code) const;
    // Throws the message as a StorageError when the code (an extended SQLite code) names a full disk or a
    // folder that cannot be written, else as an AppError.
    [[noreturn]] void raise(const QString &message, int code) const;

    template <typename Fn> auto transaction(Fn &&fn)
    {
        return transaction("BEGIN IMMEDIATE", std::forward<Fn>(fn));
    }
    template <typename Fn> auto transaction(const char *begin, Fn &&fn)
    {
        exec(begin);
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                exec("COMMIT");
            } else {
                auto result = fn();
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

  private:
    void configure();
    void migrate();
    void rollback();
    void close();

    struct CachedStatement
    {
        QByteArray sql;
        sqlite3_stmt *stmt = nullptr;
        bool borrowed = false;
    };
    using CacheEntry = std::list<CachedStatement>::iterator;
    Statement borrow(CachedStatement &entry);
    bool evictLeastRecentlyUsed();

    QString m_filePath;
    sqlite3 *m_db = nullptr;
    std::mutex m_handleMutex; // guards changes of m_db against interrupt()
    std::atomic<bool> m_interrupted{false};
    std::mutex m_finalMutex;
    bool m_finalWriteRunning = false;    // guarded by m_finalMutex
    bool m_closeFinished = false;        // guarded by m_finalMutex
    std::list<CachedStatement> m_recent; // most recently used first
    QHash<QByteArray, CacheEntry> m_cache;
};

} // namespace orvane
