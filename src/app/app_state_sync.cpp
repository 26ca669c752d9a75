/*
 * Catalogue and programme guide syncs of the active playlist. startSync and startEpgSync run their
 * coroutines detached, so failures never reach a caller. syncActivePlaylist skips a fresh
 * catalogue, merges requests that arrive while a sync runs into a single follow-up forced sync,
 * stores results only while the playlist is still active and the active generation is unchanged,
 * and then chains either the guide sync or that follow-up. syncEpgForActive is throttled by the
 * last successful guide sync time kept in preferences.
 */
#include "app_state.h"

#include "app_database.h"
#include "app_error.h"
#include "catalog_sync_service.h"
#include "detached_task.h"
#include "epg_sync_service.h"
#include "preferences_service.h"

#include <QCoro/QCoroFuture>

#include <exception>

namespace orvane {

namespace {

// Turns a stored exception into text: an AppError's message, a standard exception's what() read as
// UTF-8, or empty for anything else.
QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

} // namespace

void AppState::startSync(bool force)
{
    detach(syncActivePlaylist(force));
}

void AppState::startEpgSync(bool force)
{
    detach(syncEpgForActive(force));
}

QCoro::Task<void> AppState::syncActivePlaylist(bool force)
{
    const auto playlist = activePlaylist();
    if (!playlist)
        co_return;
    // A catalogue that has items and was synced within kCatalogFreshMs is not downloaded again
    // unless forced; the guide may still need its own refresh.
    if (!force && m_catalogCounts.total() > 0 && playlist->lastSyncedAt &&
        playlist->lastSyncedAt->msecsTo(now()) < kCatalogFreshMs) {
        startEpgSync(false);
        co_return;
    }
    if (m_isSyncing) {
        // The running sync of the same playlist answers an ordinary request (the first start would
        // otherwise download a new playlist twice); a forced one, or one for another playlist, follows it.
        if (force || m_syncingSourceId != playlist->id)
            m_resyncRequested = true;
        co_return;
    }
    const QString id = playlist->id;
    // The flags are set before the first await, so a call arriving during the sync sees it
    // running.
    m_syncingSourceId = id;
    m_isSyncing = true;
    m_resyncRequested = false;
    notify();

    bool succeeded = false;
    std::exception_ptr failure;
    try {
        const CatalogCounts counts = co_await CatalogSyncService::syncSource(*playlist, m_db);
        auto sources = co_await m_db.getAllSources();
        setSources(std::move(sources));
        if (isActive(id)) {
            // The favourites read awaits, so the active playlist may change meanwhile; results are
            // kept only if it did not.
            const quint64 generation = m_activeGeneration;
            auto favorites = co_await m_db.getFavorites(id);
            if (generation == m_activeGeneration) {
                m_catalogCounts = counts;
                m_favorites = std::move(favorites);
                _rebuildFavoriteKeys();
                ++m_catalogRevision;
            }
        }
        succeeded = true;
    } catch (...) {
        failure = std::current_exception();
    }
    const bool stillActive = isActive(id);
    if (failure) {
        const QString text = failureText(failure);
        qCWarning(lcState).noquote() << "Catalogue sync of" << id << "failed:" << text;
        if (stillActive) {
            // A storage failure's own text is preferred; the error is recorded, and on success
            // cleared, only while the playlist is still active.
            const QString cause = _storageFailureText(failure, m_localeCode);
            m_lastSyncError = cause.isEmpty() ? _friendlyError(text, m_localeCode) : cause;
        }
    } else if (stillActive) {
        m_lastSyncError.clear();
    }

    m_isSyncing = false;
    notify();
    // With no pending request and the playlist still active, the guide follows a successful sync;
    // otherwise a forced sync starts for whichever playlist is active now.
    if (!m_resyncRequested && stillActive) {
        if (succeeded)
            startEpgSync(force);
        co_return;
    }
    m_resyncRequested = false;
    startSync(true);
}

QCoro::Task<void> AppState::syncEpgForActive(bool force)
{
    const auto playlist = activePlaylist();
    if (!playlist || m_isSyncingEpg)
        co_return;
    // The start time is stored only after success, so the freshness window counts from the start
    // and a failed sync is retried at the next call.
    const qint64 startedMs = toEpochMs(now());
    const auto lastMs = m_prefs.lastEpgSyncedAtMs();
    if (!force && lastMs && startedMs - *lastMs < kGuideFreshMs)
        co_return;
    m_isSyncingEpg = true;
    notify();
    try {
        const int stored = co_await EpgSyncService::sync(*playlist, m_db);
        co_await m_prefs.setLastEpgSyncedAtMs(startedMs);
        // The guide revision changes only when entries were stored.
        if (stored > 0)
            ++m_epgRevision;
    } catch (...) {
        // Silent: the guide keeps its content and the next call tries again.
    }
    m_isSyncingEpg = false;
    notify();
}

} // namespace orvane
