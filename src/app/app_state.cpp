/*
 * Holds the application's observable state and drives start-up and the playlist lifecycle.
 * Start-up loads preferences and picks a supported language. It then reloads sources, loads the
 * active playlist's summary, marks the state ready and refreshes remote playlists in the
 * background. Every change of sources or stored active id passes through setSources and
 * setActiveSourceId, which advance m_activeGeneration when the resolved active playlist changes.
 * Coroutines capture that counter before awaiting and drop their results if it moved. Changes are
 * announced through notify(), and the request* methods detach the coroutines for QML callers.
 */
#include "app_state.h"

#include "app_database.h"
#include "app_error.h"
#include "app_language.h"
#include "app_localizations.h"
#include "detached_task.h"
#include "preferences_service.h"
#include "storage_error.h"

#include <QCoro/QCoroFuture>

namespace orvane {

Q_LOGGING_CATEGORY(lcState, "orvane.state")

namespace {

// Exact-match search of supportedLanguages(); used for both the stored code and the system
// locale's code, so an unsupported value falls back instead of being used.
bool isSupportedCode(const QString &code)
{
    for (const auto &language : supportedLanguages()) {
        if (language.code == code)
            return true;
    }
    return false;
}

} // namespace

void AppState::setSources(QList<MediaSource> sources)
{
    m_sources = std::move(sources);
    noteActivePlaylist();
}

void AppState::setActiveSourceId(std::optional<QString> id)
{
    m_activeSourceId = std::move(id);
    noteActivePlaylist();
}

// Resolves the active playlist after any change and advances the generation only when its id
// differs from the last one seen. Example: reloading sources with "a" still active keeps the
// generation, so loads in flight for "a" still apply; deleting "a" so that "b" resolves bumps it.
// With no playlists the id becomes empty, which isActive treats as none.
void AppState::noteActivePlaylist()
{
    const auto active = activePlaylist();
    const QString id = active ? active->id : QString();
    if (id == m_activeId)
        return;
    m_activeId = id;
    ++m_activeGeneration;
}

// The default clock reads the wall clock; setClock replaces it, and now() reads whichever is set,
// so lock expiry and favourite timestamps follow it.
AppState::AppState(AppDatabase &database, PreferencesService &preferences, QObject *parent)
    : QObject(parent), m_db(database), m_prefs(preferences),
      m_clock([] { return QDateTime::currentDateTime(); })
{
}

AppState::~AppState() = default;

void AppState::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void AppState::setSystemLocale(QLocale locale)
{
    m_systemLocale = std::move(locale);
}

void AppState::setRemoteUrl(QUrl url)
{
    m_remoteUrl = std::move(url);
}

QDateTime AppState::now() const
{
    return m_clock();
}

// Splash until the stored state has loaded, whatever the disclaimer flag; then the disclaimer
// until accepted, then the shell.
AppState::RootScreen AppState::rootScreenFor(bool isReady, bool disclaimerAccepted)
{
    if (!isReady)
        return RootScreen::Splash;
    return disclaimerAccepted ? RootScreen::Shell : RootScreen::Disclaimer;
}

// Keeps only the three playlist types (xtream, M3U URL, M3U file) in stored order; other source
// types appear only in sources().
QList<MediaSource> AppState::playlists() const
{
    QList<MediaSource> result;
    for (const auto &source : m_sources) {
        if (source.type == SourceType::xtream || source.type == SourceType::m3uUrl ||
            source.type == SourceType::m3uFile)
            result.append(source);
    }
    return result;
}

// Falls back to the first playlist when the stored id is unset or names no playlist, so a stale or
// non-playlist id still yields an active playlist whenever one exists.
std::optional<MediaSource> AppState::activePlaylist() const
{
    const auto all = playlists();
    if (all.isEmpty())
        return std::nullopt;
    if (m_activeSourceId) {
        for (const auto &playlist : all) {
            if (playlist.id == *m_activeSourceId)
                return playlist;
        }
    }
    return all.first();
}

// An empty m_activeId means no active playlist, so an empty id never matches.
bool AppState::isActive(const QString &id) const
{
    return !m_activeId.isEmpty() && m_activeId == id;
}

bool AppState::autoResume() const
{
    return m_prefs.autoResume();
}

QString AppState::defaultAspect() const
{
    return m_prefs.defaultAspect();
}

// Runs the whole load and, on failure, keeps the splash with a message instead of rethrowing. Only
// an AppError keeps its exception object for _storageFailureText; other std::exceptions contribute
// only their text, and unknown ones nothing.
QCoro::Task<void> AppState::initialize()
{
    QString failure;
    std::exception_ptr error;
    try {
        co_await loadPersistedState();
    } catch (const AppError &e) {
        failure = e.message();
        error = std::current_exception();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
    }
    // A failure after m_isReady was set leaves the app usable and is not reported.
    if (m_isReady)
        co_return;
    if (failure.isEmpty())
        failure = QStringLiteral("unknown error");
    // Nothing can be shown without the stored state: the splash stays and says why, so that the user can
    // report it. The texts of the failure name files and codes, never a password.
    qCCritical(lcState, "Start-up failed: %s", qPrintable(failure));
    // If preferences never loaded, loadPersistedState threw before choosing a language, so the
    // system locale is resolved here to localize the message.
    if (!m_prefs.isLoaded()) {
        const QString system = languageCodeOf(m_systemLocale.value_or(QLocale::system()));
        m_localeCode = isSupportedCode(system) ? system : kFallbackLanguage.toString();
    }
    // A cause the user can act on comes first, in the interface language; the technical text follows.
    const QString cause = _storageFailureText(error, m_localeCode);
    // Example: a full disk gives the localized storage text, a newline, then the technical
    // message; any other failure shows the technical message alone.
    m_startupError = cause.isEmpty() ? failure : cause + u'\n' + failure;
    notify();
}

// Order matters. Preferences load first, since everything below reads them. The stored active id
// is set before sources reload, so the reload activates the first playlist only when none is
// stored. The summary then loads for the resolved playlist. A PIN lock whose expiry has already
// passed is not restored.
QCoro::Task<void> AppState::loadPersistedState()
{
    co_await m_prefs.init();
    m_disclaimerAccepted = m_prefs.disclaimerAccepted();
    m_pinHash = m_prefs.pinHash();
    m_pinSalt = m_prefs.pinSalt();
    m_pinFailedAttempts = m_prefs.pinFailedAttempts();
    const qint64 lockedUntilMs = m_prefs.pinLockedUntilMs();
    if (lockedUntilMs > toEpochMs(now()))
        m_pinLockedUntil = fromEpochMs(lockedUntilMs);

    // A stored code is used only if supported; otherwise the system locale's language, else the
    // fallback language.
    const auto stored = m_prefs.localeCode();
    if (stored && isSupportedCode(*stored)) {
        m_localeCode = *stored;
    } else {
        const QString system = languageCodeOf(m_systemLocale.value_or(QLocale::system()));
        m_localeCode = isSupportedCode(system) ? system : kFallbackLanguage.toString();
    }

    setActiveSourceId(m_prefs.activeSourceId());
    co_await _reloadSourcesActivatingFirst();
    co_await _loadActiveCatalogSummary();
    m_startupError.clear();
    m_isReady = true;
    notify();
    // Detached so readiness never waits on the network.
    detach(_postLaunchRefresh());
}

// Any error from the remote refresh ends the task quietly; only a successful refresh leads to a
// non-forced sync, and only when a playlist is active.
QCoro::Task<void> AppState::_postLaunchRefresh()
{
    try {
        co_await refreshRemotePlaylists();
    } catch (...) {
        co_return; // the stored catalogue stays usable; nothing is shown
    }
    if (activePlaylist())
        startSync(false);
}

QCoro::Task<void> AppState::_reloadSourcesActivatingFirst()
{
    auto sources = co_await m_db.getAllSources();
    setSources(std::move(sources));
    if (!m_activeSourceId) {
        const auto all = playlists();
        if (!all.isEmpty()) {
            setActiveSourceId(all.first().id);
            // Persisted so the same playlist resolves as active on the next launch even if the
            // order of sources changes.
            co_await m_prefs.setActiveSourceId(m_activeSourceId);
        }
    }
}

// With no active playlist, counts, favourites, keys and locks are all cleared at once, without
// touching the database.
QCoro::Task<void> AppState::_loadActiveCatalogSummary()
{
    const auto active = activePlaylist();
    if (!active) {
        m_catalogCounts = CatalogCounts::zero();
        m_favorites.clear();
        m_favoriteKeys.clear();
        m_categoryLocks.clear();
        co_return;
    }
    // Applied whole, and only while the same playlist is active: after a switch the newly active
    // playlist's own load sets the summary.
    const quint64 generation = m_activeGeneration;
    const QString id = active->id;
    const CatalogCounts counts = co_await m_db.getCatalogCounts(id);
    if (generation != m_activeGeneration)
        co_return;
    auto favorites = co_await m_db.getFavorites(id);
    if (generation != m_activeGeneration)
        co_return;
    auto locks = co_await m_db.getCategoryLocks(id);
    if (generation != m_activeGeneration)
        co_return;
    m_catalogCounts = counts;
    m_favorites = std::move(favorites);
    _rebuildFavoriteKeys();
    m_categoryLocks = std::move(locks);
}

// Rebuilt from scratch after each favourites load, so keys of removed items never linger and
// isFavorite is a set lookup.
void AppState::_rebuildFavoriteKeys()
{
    m_favoriteKeys.clear();
    for (const auto &favorite : m_favorites)
        m_favoriteKeys.insert(favorite.key());
}

// The new source becomes the stored active id; if it is not a playlist type, activePlaylist falls
// back to the first playlist. The generation is read after the switch, so only a later switch
// makes this skip the revision bump, notify and forced sync.
QCoro::Task<void> AppState::addSource(MediaSource source)
{
    co_await m_db.upsertSource(source);
    auto sources = co_await m_db.getAllSources();
    setSources(std::move(sources));
    setActiveSourceId(source.id);
    const quint64 generation = m_activeGeneration;
    co_await m_prefs.setActiveSourceId(m_activeSourceId);
    co_await _loadActiveCatalogSummary();
    if (generation != m_activeGeneration)
        co_return; // a later switch shows and syncs its own playlist
    ++m_catalogRevision;
    notify();
    startSync(true);
}

QCoro::Task<void> AppState::deleteSource(QString id)
{
    // Remote-prefixed ids are recorded as dismissed before the row is deleted.
    if (id.startsWith(QLatin1String(kRemotePrefix)))
        co_await m_prefs.addDismissedRemotePlaylistId(id);
    co_await m_db.deleteSource(id);
    auto sources = co_await m_db.getAllSources();
    setSources(std::move(sources));
    // Only deleting the stored active source picks a new one (the first remaining playlist, or
    // none) and stores it; deleting another source keeps the stored id. Both revision counters
    // advance so catalogue and guide views reread.
    const bool wasActive = m_activeSourceId == id;
    if (wasActive) {
        const auto all = playlists();
        setActiveSourceId(all.isEmpty() ? std::nullopt : std::optional<QString>(all.first().id));
    }
    const quint64 generation = m_activeGeneration;
    if (wasActive)
        co_await m_prefs.setActiveSourceId(m_activeSourceId);
    co_await _loadActiveCatalogSummary();
    if (generation != m_activeGeneration)
        co_return; // a later switch shows its own playlist
    ++m_catalogRevision;
    ++m_epgRevision;
    notify();
}

QCoro::Task<void> AppState::setActivePlaylist(QString id)
{
    // Compares with the stored id, not the resolved one; when equal, nothing is stored, reloaded
    // or synced.
    if (m_activeSourceId == id)
        co_return;
    setActiveSourceId(id);
    const quint64 generation = m_activeGeneration;
    co_await m_prefs.setActiveSourceId(m_activeSourceId);
    co_await _loadActiveCatalogSummary();
    if (generation != m_activeGeneration)
        co_return; // a later switch shows and syncs its own playlist
    ++m_catalogRevision;
    ++m_epgRevision;
    notify();
    startSync(true);
}

QCoro::Task<bool> AppState::toggleFavorite(QString itemId, CatalogKind kind, QString posterUrl,
                                           QString streamUrl, QString title)
{
    const auto active = activePlaylist();
    // No active playlist: returns false without touching the database. An empty poster URL is
    // stored as none.
    if (!active)
        co_return false;
    FavoriteItem item;
    item.sourceId = active->id;
    item.kind = kind;
    item.itemId = itemId;
    item.title = title;
    item.streamUrl = streamUrl;
    item.posterUrl = posterUrl.isEmpty() ? std::nullopt : OptText(posterUrl);
    item.createdAt = now();
    // After a switch of playlist meanwhile, the newly active one's favourites stay on screen.
    const quint64 generation = m_activeGeneration;
    const bool added = co_await m_db.toggleFavorite(item);
    // The flag from the database toggle is returned to the caller even when the refresh is
    // skipped.
    if (generation != m_activeGeneration)
        co_return added;
    auto favorites = co_await m_db.getFavorites(active->id);
    if (generation != m_activeGeneration)
        co_return added;
    m_favorites = std::move(favorites);
    _rebuildFavoriteKeys();
    ++m_catalogRevision;
    notify();
    co_return added;
}

bool AppState::isFavorite(CatalogKind kind, const QString &itemId) const
{
    return m_favoriteKeys.contains(itemKey(kind, itemId));
}

bool AppState::isFavorite(const QString &kindName, const QString &itemId) const
{
    // Builds the key as kind name, colon, item id and looks it up among the keys built from
    // favorite.key().
    return m_favoriteKeys.contains(kindName + u':' + itemId);
}

QCoro::Task<void> AppState::recordWatchHistory(WatchHistoryItem item)
{
    co_await m_db.upsertWatchHistory(std::move(item));
}

QCoro::Task<void> AppState::setLocale(QString code)
{
    // The in-memory code goes through languageCodeOf, while the code as passed is what gets
    // stored.
    m_localeCode = languageCodeOf(QStringView(code));
    co_await m_prefs.setLocaleCode(code);
    notify();
}

QCoro::Task<void> AppState::acceptDisclaimer()
{
    // Set in memory before the write; the change is announced only after the write completes.
    m_disclaimerAccepted = true;
    co_await m_prefs.setDisclaimerAccepted();
    notify();
}

QCoro::Task<void> AppState::setAutoResume(bool value)
{
    // Nothing is cached here: autoResume() reads preferences, so notifying after the write lets
    // bindings reread it.
    co_await m_prefs.setAutoResume(value);
    notify();
}

QCoro::Task<void> AppState::setDefaultAspect(QString value)
{
    co_await m_prefs.setDefaultAspect(std::move(value));
    notify();
}

void AppState::dismissUpdatePrompt()
{
    // Kept in memory only, so the prompt can return on the next launch.
    m_updatePromptDismissed = true;
    notify();
}

void AppState::requestSetLocale(const QString &code)
{
    detach(setLocale(code));
}

void AppState::requestAcceptDisclaimer()
{
    detach(acceptDisclaimer());
}

void AppState::requestSetAutoResume(bool value)
{
    detach(setAutoResume(value));
}

void AppState::requestSetDefaultAspect(const QString &value)
{
    detach(setDefaultAspect(value));
}

void AppState::requestSetActivePlaylist(const QString &id)
{
    detach(setActivePlaylist(id));
}

void AppState::requestSync()
{
    // Forced, unlike the non-forced sync after launch.
    startSync(true);
}

void AppState::requestRefreshRemotePlaylists()
{
    detach(refreshRemotePlaylists());
}

namespace {
// Flattens a source into the map QML binds to; an unset expiry date becomes an invalid QVariant,
// and isRemote comes from the id prefix.
QVariantMap sourceForQml(const MediaSource &source)
{
    return {{QStringLiteral("id"), source.id},
            {QStringLiteral("name"), source.name},
            {QStringLiteral("type"), sourceTypeName(source.type)},
            {QStringLiteral("isPlaylist"), source.isPlaylist()},
            {QStringLiteral("subtitle"), source.subtitlePreview()},
            {QStringLiteral("expDate"), source.expDate ? QVariant(*source.expDate) : QVariant()},
            {QStringLiteral("isRemote"), source.id.startsWith(QLatin1String(AppState::kRemotePrefix))}};
}
} // namespace

QVariantList AppState::playlistsForQml() const
{
    QVariantList result;
    for (const auto &playlist : playlists())
        result.append(sourceForQml(playlist));
    return result;
}

QVariantList AppState::sourcesForQml() const
{
    QVariantList result;
    for (const auto &source : m_sources)
        result.append(sourceForQml(source));
    return result;
}

QString AppState::activePlaylistName() const
{
    const auto active = activePlaylist();
    return active ? active->name : QString();
}

QVariantMap AppState::availableUpdateForQml() const
{
    // An empty map when no update is offered; missing release notes become an empty string.
    if (!m_availableUpdate)
        return {};
    return {{QStringLiteral("latestVersion"), m_availableUpdate->latestVersion},
            {QStringLiteral("packageUrl"), m_availableUpdate->packageUrl},
            {QStringLiteral("releaseNotes"), m_availableUpdate->releaseNotes.value_or(QString())},
            {QStringLiteral("mandatory"), m_availableUpdate->mandatory}};
}

// Rethrows the stored exception only to match its type; a null pointer or anything but a
// StorageError yields an empty string. Any cause other than a full disk is reported as an
// unwritable folder, with {path} replaced by that folder.
QString AppState::_storageFailureText(std::exception_ptr failure, const QString &languageCode)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const StorageError &error) {
        const AppLocalizations texts(languageCode);
        if (error.cause() == StorageError::Cause::DiskFull)
            return texts.storageFull();
        return texts.storageNotWritable().replace(QStringLiteral("{path}"), error.folder());
    } catch (...) {
    }
    return {};
}

// Checks the lower-cased failure text in order: unreachable host, then timeout, then HTTP 401/403,
// else a generic message. Example: "HTTP 403 Forbidden" becomes "http 403 forbidden" and yields
// the credentials message. Any language code other than "tr" gets English.
QString AppState::_friendlyError(const QString &failure, const QString &languageCode)
{
    const QString text = failure.toLower();
    const bool tr = languageCode == u"tr";
    // Qt keeps the platform's own network texts ("Host x not found", "Connection refused", ...).
    const bool unreachable = text.contains(u"socketexception") || text.contains(u"failed host lookup") ||
                             (text.contains(u"host ") && text.contains(u"not found")) ||
                             text.contains(u"connection refused") || text.contains(u"network unreachable") ||
                             text.contains(u"network is unreachable");
    if (unreachable)
        return tr ? QStringLiteral("Sunucuya ulaşılamadı. İnternet bağlantınızı kontrol edin.")
                  : QStringLiteral("Could not reach server. Please check your internet connection.");
    if (text.contains(u"timeout"))
        return tr ? QStringLiteral("Sunucu yanıt vermedi (zaman aşımı). Tekrar deneyin.")
                  : QStringLiteral("Server timed out. Please try again.");
    if (text.contains(u"http 401") || text.contains(u"http 403"))
        return tr ? QStringLiteral("Hesap bilgileri geçersiz veya abonelik süresi dolmuş.")
                  : QStringLiteral("Invalid account credentials or expired subscription.");
    return tr ? QStringLiteral("Liste güncellenemedi. Mevcut verileriniz korundu.")
              : QStringLiteral("Could not refresh playlist. Your existing data was preserved.");
}

} // namespace orvane
