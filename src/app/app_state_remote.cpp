/*
 * Reads a remote JSON document and applies it: an optional update offer and a list of playlists.
 * The address comes from a "--remote-url=" argument or, failing that, the ORVANE_REMOTE_URL
 * variable, and is used only over https or over http to this machine. refreshRemotePlaylists
 * guards against overlapping runs with m_remoteRefreshInFlight, records the offer, then lets
 * _applyRemotePlaylists mirror the list into the database as sources whose ids begin with
 * kRemotePrefix. Listed playlists the user dismissed are skipped, and remote sources no longer
 * listed are deleted.
 */
#include "app_state.h"

#include "app_database.h"
#include "http_client.h"
#include "preferences_service.h"
#include "remote_document.h"
#include "source_validator.h"
#include "windows_updater_service.h"

#include <QCoro/QCoroFuture>
#include <QHostAddress>
#include <QSet>

namespace orvane {

namespace {

constexpr auto kRemoteUrlArgument = "--remote-url=";
constexpr auto kRemoteUrlVariable = "ORVANE_REMOTE_URL";

// Empty text counts as absent, so an empty guide address compares equal to a missing one and never
// causes a rewrite.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QUrl AppState::remoteUrlFromArguments(const QStringList &arguments)
{
    const QLatin1String prefix(kRemoteUrlArgument);
    for (const auto &argument : arguments) {
        if (argument.startsWith(prefix))
            return QUrl(argument.mid(prefix.size()).trimmed());
    }
    return QUrl(qEnvironmentVariable(kRemoteUrlVariable).trimmed());
}

bool AppState::isAllowedRemoteUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    const QString host = url.host().toLower();
    if (host == u"localhost")
        return true;
    // A host name other than localhost does not parse as an address, so it is null and refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QCoro::Task<std::optional<RemoteDocument>> AppState::fetchRemoteDocument()
{
    if (!isAllowedRemoteUrl(m_remoteUrl))
        co_return std::nullopt;
    HttpOptions options;
    options.timeout = netTimings().remoteTimeout;
    options.maxBytes = netTimings().remoteMaxBytes;
    QByteArray body;
    // Any failure of the request, including the time and size limits above, yields no document.
    try {
        body = co_await HttpClient::get(m_remoteUrl, options);
    } catch (...) {
        co_return std::nullopt;
    }
    // A body that is not a JSON object is a failed fetch: it must not withdraw the update offer.
    co_return parseRemoteDocument(body);
}

QCoro::Task<void> AppState::refreshRemotePlaylists()
{
    // A second call while one runs returns without announcing anything.
    if (m_remoteRefreshInFlight)
        co_return;
    m_remoteRefreshInFlight = true;
    notify();

    // The end is always announced, since the in-flight flag changes; a changed playlist or offer travels
    // with that notification.
    const auto document = co_await fetchRemoteDocument();
    if (document) {
        // Settled before the record is: the shell must never see an offer without knowing whether it applies.
        bool inPlace = false;
        // Whether the update can be installed in place is asked only when an update is offered;
        // otherwise it stays false.
        if (document->update) {
            QCoro::Task<bool> checking = WindowsUpdaterService::canUpdateInPlace();
            inPlace = co_await std::move(checking);
        }
        // A fetched document replaces the offer, so one without an update withdraws a previous
        // offer.
        m_availableUpdate = document->update;
        m_updateInPlace = inPlace;
        // A document without a real "playlists" list says nothing about the playlists: keep them.
        if (document->playlists) {
            try {
                co_await _applyRemotePlaylists(*document->playlists);
            } catch (...) {
                // The flag is cleared and announced before the error leaves, so a failed apply
                // cannot block later refreshes.
                m_remoteRefreshInFlight = false;
                notify();
                throw;
            }
        }
    }
    m_remoteRefreshInFlight = false;
    notify();
    // A still-empty catalogue of the active playlist, for example after a remote playlist was
    // added, gets a forced sync.
    if (activePlaylist() && m_catalogCounts.total() == 0)
        startSync(true);
}

QCoro::Task<bool> AppState::_applyRemotePlaylists(QList<RemotePlaylistPayload> records)
{
    const QLatin1String prefix(kRemotePrefix);
    // A copy, since m_sources can change at each await below.
    const QList<MediaSource> before = m_sources;
    const bool anyRemote = std::any_of(before.cbegin(), before.cend(),
                                       [&](const MediaSource &s) { return s.id.startsWith(prefix); });
    // Nothing listed and no remote source stored means there is nothing to add or delete.
    if (records.isEmpty() && !anyRemote)
        co_return false;

    QSet<QString> kept;
    const QSet<QString> dismissed = m_prefs.dismissedRemotePlaylistIds();
    bool changed = false;
    for (const auto &record : records) {
        const QString id = prefix + record.id;
        // A dismissed id is also left out of kept, so a stored source with that id is deleted by
        // the second loop.
        if (dismissed.contains(id))
            continue;
        // An id is kept before its record is checked, so an incomplete record leaves an existing
        // source in place instead of deleting it.
        kept.insert(id);
        const bool xtream = record.isXtream();
        const bool valid = xtream ? (record.serverUrl && !record.serverUrl->isEmpty() && record.username)
                                  : (record.m3uUrl && !record.m3uUrl->isEmpty());
        if (!valid)
            continue;

        const auto existing =
            std::find_if(before.cbegin(), before.cend(), [&](const MediaSource &s) { return s.id == id; });
        // The server address is compared in the same normalised form that is stored, so only a
        // real difference leads to a write.
        const OptText serverUrl =
            xtream ? OptText(SourceValidator::normalizeServerUrl(*record.serverUrl)) : std::nullopt;
        const OptText epgUrl = nonEmpty(record.epgUrl);
        if (existing != before.cend() && existing->name == record.name && existing->serverUrl == serverUrl &&
            existing->username == record.username && existing->password == record.password &&
            existing->m3uUrl == record.m3uUrl && existing->epgUrl == epgUrl)
            continue;

        // The user may have deleted it since this refresh began (each store below is an await).
        if (m_prefs.dismissedRemotePlaylistIds().contains(id))
            continue;
        MediaSource source;
        source.id = id;
        source.name = record.name;
        source.type = xtream ? SourceType::xtream : SourceType::m3uUrl;
        // Creation time and last sync time carry over from the stored source, so an edited
        // playlist keeps them.
        source.createdAt = existing != before.cend() ? existing->createdAt : now();
        source.serverUrl = serverUrl;
        source.username = record.username;
        source.password = record.password;
        source.m3uUrl = record.m3uUrl;
        source.epgUrl = epgUrl;
        source.lastSyncedAt = existing != before.cend() ? existing->lastSyncedAt : std::nullopt;
        co_await m_db.upsertSource(source);
        changed = true;
    }

    // Remote sources absent from this document are removed; user-added sources, without the
    // prefix, are never touched.
    for (const auto &source : before) {
        if (!source.id.startsWith(prefix) || kept.contains(source.id))
            continue;
        // Not dismissed: a playlist the provider lists again later comes back.
        co_await m_db.deleteSource(source.id);
        if (m_activeSourceId == source.id)
            setActiveSourceId(std::nullopt);
        changed = true;
    }

    // Sources and the active summary are reloaded once, after all writes, and only when something
    // changed.
    if (changed) {
        co_await _reloadSourcesActivatingFirst();
        co_await _loadActiveCatalogSummary();
        ++m_catalogRevision;
    }
    co_return changed;
}

} // namespace orvane
