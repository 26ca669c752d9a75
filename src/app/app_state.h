#pragma once

#include "app_update_info.h"
#include "catalog_models.h"
#include "parental_service.h"
#include "remote_playlist_payload.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QLoggingCategory>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <optional>

namespace orvane {

Q_DECLARE_LOGGING_CATEGORY(lcState)

class AppDatabase;
class PreferencesService;

// The one observable application state between the screens and the data layer: sources, the active
// playlist's summary, favourites, sync flags, language, parental state and the update offer. It alone
// starts catalogue and guide downloads. Every change is announced by the one `changed` signal.
// UI thread only. The database and preferences objects must outlive it.
class AppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isReady READ isReady NOTIFY changed)
    Q_PROPERTY(RootScreen rootScreen READ rootScreen NOTIFY changed)
    Q_PROPERTY(bool disclaimerAccepted READ disclaimerAccepted NOTIFY changed)
    Q_PROPERTY(QString locale READ localeCode NOTIFY changed)
    Q_PROPERTY(QString activeSourceId READ activeSourceIdText NOTIFY changed)
    Q_PROPERTY(bool hasActivePlaylist READ hasActivePlaylist NOTIFY changed)
    Q_PROPERTY(QVariantList playlists READ playlistsForQml NOTIFY changed)
    Q_PROPERTY(QVariantList sources READ sourcesForQml NOTIFY changed)
    Q_PROPERTY(QString activePlaylistName READ activePlaylistName NOTIFY changed)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY changed)
    Q_PROPERTY(bool isSyncingEpg READ isSyncingEpg NOTIFY changed)
    Q_PROPERTY(int catalogRevision READ catalogRevision NOTIFY changed)
    Q_PROPERTY(int epgRevision READ epgRevision NOTIFY changed)
    Q_PROPERTY(qint64 liveCount READ liveCount NOTIFY changed)
    Q_PROPERTY(qint64 movieCount READ movieCount NOTIFY changed)
    Q_PROPERTY(qint64 seriesCount READ seriesCount NOTIFY changed)
    Q_PROPERTY(QString lastSyncError READ lastSyncError NOTIFY changed)
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
    Q_PROPERTY(bool parentalUnlocked READ parentalUnlocked NOTIFY changed)
    Q_PROPERTY(bool autoResume READ autoResume NOTIFY changed)
    Q_PROPERTY(QString defaultAspect READ defaultAspect NOTIFY changed)
    Q_PROPERTY(QVariantMap availableUpdate READ availableUpdateForQml NOTIFY changed)
    Q_PROPERTY(bool updateInPlace READ updateInPlace NOTIFY changed)
    Q_PROPERTY(bool updatePromptDismissed READ updatePromptDismissed NOTIFY changed)
    Q_PROPERTY(bool remoteRefreshInFlight READ remoteRefreshInFlight NOTIFY changed)
    Q_PROPERTY(QString startupError READ startupError NOTIFY changed)
    // The version the update check compares against.
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)

  public:
    enum class RootScreen { Splash, Disclaimer, Shell };
    Q_ENUM(RootScreen)

    using Clock = std::function<QDateTime()>;

    static constexpr qint64 kCatalogFreshMs = 6LL * 60 * 60 * 1000;
    static constexpr qint64 kGuideFreshMs = 12LL * 60 * 60 * 1000;
    static constexpr auto kRemotePrefix = "remote_";

    AppState(AppDatabase &database, PreferencesService &preferences, QObject *parent = nullptr);
    ~AppState() override;

    // Test and start-up hooks.
    void setClock(Clock clock);
    void setSystemLocale(QLocale locale); // stands in for QLocale::system()
    void setRemoteUrl(QUrl url);          // the remote document's address; empty: no document
    QUrl remoteUrl() const { return m_remoteUrl; }
    // "--remote-url=<address>" among the arguments, else the ORVANE_REMOTE_URL environment variable.
    static QUrl remoteUrlFromArguments(const QStringList &arguments);
    // Only https, or http to a loopback host, is fetched: the document carries passwords.
    static bool isAllowedRemoteUrl(const QUrl &url);

    static RootScreen rootScreenFor(bool isReady, bool disclaimerAccepted);
    // Short message for a failed sync, in Turkish for "tr" and English otherwise.
    static QString _friendlyError(const QString &failure, const QString &languageCode);
    // The cause of a failure the user can act on, in the language (a full disk; a data folder that cannot
    // be written, with its path); empty for any other failure.
    static QString _storageFailureText(std::exception_ptr failure, const QString &languageCode);

    // Fields
    bool isReady() const { return m_isReady; }
    RootScreen rootScreen() const { return rootScreenFor(m_isReady, m_disclaimerAccepted); }
    bool disclaimerAccepted() const { return m_disclaimerAccepted; }
    QString localeCode() const { return m_localeCode; }
    QLocale locale() const { return QLocale(m_localeCode); }
    const QList<MediaSource> &sources() const { return m_sources; }
    // The id of `activePlaylist`, the one every screen shows: the stored id when it names a playlist, else
    // the first playlist's; none without playlists.
    std::optional<QString> activeSourceId() const
    {
        return m_activeId.isEmpty() ? std::nullopt : std::optional<QString>(m_activeId);
    }
    QString activeSourceIdText() const { return m_activeId; }
    bool isSyncing() const { return m_isSyncing; }
    bool resyncRequested() const { return m_resyncRequested; }
    int catalogRevision() const { return m_catalogRevision; }
    CatalogCounts catalogCounts() const { return m_catalogCounts; }
    qint64 liveCount() const { return m_catalogCounts.live; }
    qint64 movieCount() const { return m_catalogCounts.movies; }
    qint64 seriesCount() const { return m_catalogCounts.series; }
    const QList<FavoriteItem> &favorites() const { return m_favorites; }
    const QSet<QString> &favoriteKeys() const { return m_favoriteKeys; }
    bool isSyncingEpg() const { return m_isSyncingEpg; }
    int epgRevision() const { return m_epgRevision; }
    std::optional<QString> pinHash() const { return m_pinHash; }
    std::optional<QString> pinSalt() const { return m_pinSalt; }
    bool hasPin() const { return m_pinHash.has_value() && m_pinSalt.has_value(); }
    bool parentalUnlocked() const { return m_parentalUnlocked; }
    const QHash<QString, bool> &categoryLocks() const { return m_categoryLocks; }
    int pinFailedAttempts() const { return m_pinFailedAttempts; }
    std::optional<QDateTime> pinLockedUntil() const { return m_pinLockedUntil; }
    std::optional<AppUpdateInfo> availableUpdate() const { return m_availableUpdate; }
    // Whether the offered update can replace this installation (false: the system's package manager
    // delivers updates).
    bool updateInPlace() const { return m_updateInPlace; }
    bool updatePromptDismissed() const { return m_updatePromptDismissed; }
    bool remoteRefreshInFlight() const { return m_remoteRefreshInFlight; }
    QString lastSyncError() const { return m_lastSyncError; }
    // Why loading the stored state failed (the splash then stays and shows it); empty otherwise.
    QString startupError() const { return m_startupError; }
    static QString appVersion() { return QString::fromLatin1(currentAppVersion); }
    // For the screens' read-only catalogue queries.
    AppDatabase &database() const { return m_db; }

    // Derived values
    QList<MediaSource> playlists() const;
    std::optional<MediaSource> activePlaylist() const;
    bool hasActivePlaylist() const { return activePlaylist().has_value(); }
    bool autoResume() const;
    QString defaultAspect() const;

    // Start-up
    QCoro::Task<void> initialize();
    QCoro::Task<void> _postLaunchRefresh();

    // Sources and catalogue
    QCoro::Task<void> addSource(MediaSource source);
    QCoro::Task<void> deleteSource(QString id);
    QCoro::Task<void> setActivePlaylist(QString id);
    QCoro::Task<void> syncActivePlaylist(bool force = true);
    QCoro::Task<void> syncEpgForActive(bool force = false);
    QCoro::Task<bool> toggleFavorite(QString itemId, CatalogKind kind, QString posterUrl, QString streamUrl,
                                     QString title);
    bool isFavorite(CatalogKind kind, const QString &itemId) const;
    Q_INVOKABLE bool isFavorite(const QString &kindName, const QString &itemId) const;
    QCoro::Task<void> recordWatchHistory(WatchHistoryItem item);

    // Preferences
    QCoro::Task<void> setLocale(QString code);
    QCoro::Task<void> acceptDisclaimer();
    QCoro::Task<void> setAutoResume(bool value);
    QCoro::Task<void> setDefaultAspect(QString value);
    Q_INVOKABLE void dismissUpdatePrompt();

    // Remote playlists
    QCoro::Task<void> refreshRemotePlaylists();
    QCoro::Task<bool> _applyRemotePlaylists(QList<RemotePlaylistPayload> records);

    // Parental control
    PinCheckResult verifyPin(const QString &pin);
    QCoro::Task<void> setPin(QString pin);
    QCoro::Task<void> resetParental();
    Q_INVOKABLE void lockParentalSession();
    Q_INVOKABLE void unlockParentalSession();
    bool isCategoryLocked(const MediaCategory &category) const;
    QStringList lockedCategoryIds(const QList<MediaCategory> &categories) const;
    QCoro::Task<void> setCategoryLock(MediaCategory category, bool locked);

    // Fire-and-forget forms for QML; failures are swallowed (background work shows no dialog).
    Q_INVOKABLE void requestSetLocale(const QString &code);
    Q_INVOKABLE void requestAcceptDisclaimer();
    Q_INVOKABLE void requestSetAutoResume(bool value);
    Q_INVOKABLE void requestSetDefaultAspect(const QString &value);
    Q_INVOKABLE void requestSetActivePlaylist(const QString &id);
    Q_INVOKABLE void requestSync();
    Q_INVOKABLE void requestRefreshRemotePlaylists();

  signals:
    void changed();

  private:
    QDateTime now() const;
    void notify() { emit changed(); }
    QCoro::Task<void> loadPersistedState();
    // Every change of sources or active id goes through these, so that a change of the active playlist
    // moves m_activeGeneration.
    void setSources(QList<MediaSource> sources);
    void setActiveSourceId(std::optional<QString> id);
    void noteActivePlaylist();
    QCoro::Task<void> _loadActiveCatalogSummary();
    // Reloads the sources; with no active id the first playlist becomes active and is stored.
    QCoro::Task<void> _reloadSourcesActivatingFirst();
    void _rebuildFavoriteKeys();
    void startSync(bool force);
    void startEpgSync(bool force);
    bool isActive(const QString &id) const;
    QCoro::Task<std::optional<RemoteDocument>> fetchRemoteDocument();
    QVariantList playlistsForQml() const;
    QVariantList sourcesForQml() const;
    QString activePlaylistName() const;
    QVariantMap availableUpdateForQml() const;

    AppDatabase &m_db;
    PreferencesService &m_prefs;
    Clock m_clock;
    std::optional<QLocale> m_systemLocale;
    QUrl m_remoteUrl;

    bool m_isReady = false;
    bool m_disclaimerAccepted = false;
    QString m_localeCode = QStringLiteral("en");
    QList<MediaSource> m_sources;
    // As stored under "active_source_id"; it may name no playlist (see activeSourceId()).
    std::optional<QString> m_activeSourceId;
    bool m_isSyncing = false;
    bool m_resyncRequested = false;
    int m_catalogRevision = 0;
    CatalogCounts m_catalogCounts;
    QList<FavoriteItem> m_favorites;
    QSet<QString> m_favoriteKeys;
    bool m_isSyncingEpg = false;
    int m_epgRevision = 0;
    std::optional<QString> m_pinHash;
    std::optional<QString> m_pinSalt;
    bool m_parentalUnlocked = false;
    QHash<QString, bool> m_categoryLocks;
    int m_pinFailedAttempts = 0;
    std::optional<QDateTime> m_pinLockedUntil;
    std::optional<AppUpdateInfo> m_availableUpdate;
    bool m_updateInPlace = false;
    bool m_updatePromptDismissed = false;
    bool m_remoteRefreshInFlight = false;
    QString m_lastSyncError;
    QString m_startupError;
    // Id of the playlist whose catalogue sync runs (valid while m_isSyncing).
    QString m_syncingSourceId;
    // Moves on every change of the active playlist. A result read for the playlist that was active before
    // an await is dropped when it moved meanwhile: the newly active one loads its own.
    quint64 m_activeGeneration = 0;
    QString m_activeId;
};

} // namespace orvane
