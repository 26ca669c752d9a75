#pragma once

// How an AppDatabase operation reaches the connection; included only by the files of its operations.
#include "app_database.h"
#include "app_database_connection.h"
#include "app_error.h"

#include <QPromise>

namespace orvane {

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
            if (m_closed)
                throw AppError(QStringLiteral("Catalogue database closed"));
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

// A write that still runs when the database closes after it was asked for (AppDatabase::close): first in
// the queue after the job in flight, never interrupted. For the player's last position as the window closes.
template <typename Fn> QFuture<void> startFinalWrite(QThreadPool &pool, DatabaseConnection &connection, Fn fn)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    constexpr int kBeforeQueuedJobs = 1;
    pool.start(
        [promise, &connection, fn = std::move(fn)]() mutable {
            const bool runs = connection.beginFinalWrite();
            try {
                if (!runs)
                    throw AppError(QStringLiteral("Catalogue database closed"));
                connection.ensureOpen();
                fn(connection);
            } catch (const QException &e) {
                promise->setException(e);
            } catch (...) {
                promise->setException(std::current_exception());
            }
            if (runs)
                connection.endFinalWrite();
            promise->finish();
        },
        kBeforeQueuedJobs);
    return future;
}

// Writes that belong to a source check this inside their transaction and do nothing once the source is
// gone (deleted or dismissed while its download ran), so no rows are left behind without their source.
inline bool sourceExists(DatabaseConnection &db, const QString &sourceId)
{
    Statement s = db.prepare("SELECT 1 FROM media_sources WHERE id = ?");
    s.bind(1, sourceId);
    return s.step();
}

} // namespace orvane
