#pragma once

#include "catalog_models.h"
#include "playback_request.h"
#include "player_tuning.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QWindow>
#include <qqmlintegration.h>

#include <memory>
#include <optional>

namespace orvane {

class AppState;
class KeepDisplayOn;
namespace media {
class MpvEngine;
}

// The channels of a live request for the channel panel. A channel that does not match the search stays
// in the model with `matches` false (drawn as an empty entry), so that a row's index is the channel's
// index.
class ChannelListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)

  public:
    enum Role { NameRole = Qt::UserRole + 1, LogoUrlRole, IsCurrentRole, MatchesRole };

    explicit ChannelListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    void setChannels(const QList<ChannelItem> &channels, const QString &currentStreamId);
    void setCurrent(const QString &currentStreamId);
    QString search() const { return m_search; }
    void setSearch(const QString &text);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void searchChanged();

  private:
    bool matches(int row) const;
    QList<ChannelItem> m_channels;
    QString m_current;
    QString m_search;
    QString m_needle; // trimmed, lower case
};

// The player page's state and rules: opening streams with the live fallback, the engine's events,
// resume, watch progress, now/next, channel and episode switching, the HUD state, the remote keys and
// the option sheets' choices. The page (PlayerScreen.qml) draws it; everything it shows and every key
// rule lives here so that it can be tested without a window. UI thread only.
class PlayerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Set once by the page, then start() runs.
    Q_PROPERTY(QObject *session READ session WRITE setSession NOTIFY sessionChanged)
    // The engine for the video surface; null until started and after close.
    Q_PROPERTY(QObject *engine READ engineObject NOTIFY engineChanged)

    // What is playing (changes with a switch).
    Q_PROPERTY(bool isLive READ isLive NOTIFY requestChanged)
    Q_PROPERTY(QString title READ title NOTIFY requestChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY requestChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY requestChanged)
    Q_PROPERTY(int channelIndex READ channelIndex NOTIFY requestChanged)
    Q_PROPERTY(int episodeIndex READ episodeIndex NOTIFY requestChanged)
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode NOTIFY requestChanged)
    Q_PROPERTY(bool hasPrevEpisode READ hasPrevEpisode NOTIFY requestChanged)
    Q_PROPERTY(ChannelListModel *channels READ channels CONSTANT)

    // Playback.
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY stateChanged)
    Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged) // empty: none; the overlay shows while set
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    // Milliseconds. Position has its own signal: it changes many times a second.
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY stateChanged)
    Q_PROPERTY(bool isSeeking READ isSeeking NOTIFY positionChanged)
    Q_PROPERTY(qint64 dragValueMs READ dragValueMs NOTIFY positionChanged)
    // Slider value: the drag value while dragging, else the position, clamped to 0 … sliderMax.
    Q_PROPERTY(qint64 sliderValue READ sliderValue NOTIFY positionChanged)
    Q_PROPERTY(qint64 sliderMax READ sliderMax NOTIFY stateChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY positionChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY stateChanged)

    // HUD.
    Q_PROPERTY(bool hudVisible READ hudVisible NOTIFY stateChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY stateChanged)
    Q_PROPERTY(bool channelPanelOpen READ channelPanelOpen NOTIFY stateChanged)
    Q_PROPERTY(bool pipSupported READ pipSupported NOTIFY stateChanged)
    Q_PROPERTY(bool inPipMode READ inPipMode NOTIFY stateChanged)
    Q_PROPERTY(bool landscape READ landscape NOTIFY stateChanged)
    Q_PROPERTY(bool hudTimerActive READ hudTimerActive NOTIFY stateChanged)
    // Now/next for the guide strip: {title, startMs, stopMs, progress} or empty.
    Q_PROPERTY(QVariantMap nowProgram READ nowProgram NOTIFY epgChanged)
    Q_PROPERTY(QVariantMap nextProgram READ nextProgram NOTIFY epgChanged)
    // "Resumed from 1:02:05" for two seconds; empty otherwise.
    Q_PROPERTY(QString transientMessage READ transientMessage NOTIFY transientMessageChanged)

    // Sheets.
    Q_PROPERTY(AspectMode aspectMode READ aspectMode WRITE setAspectMode NOTIFY stateChanged)
    Q_PROPERTY(double rate READ rate NOTIFY stateChanged)
    Q_PROPERTY(QString rateLabel READ rateLabel NOTIFY stateChanged) // "1.0x"
    // Without the pseudo-tracks: [{id: "2", label: "Director's commentary · ENG"}], labels in the current
    // language.
    Q_PROPERTY(QVariantList audioTracks READ audioTracks NOTIFY tracksChanged)
    Q_PROPERTY(QVariantList subtitleTracks READ subtitleTracks NOTIFY tracksChanged)
    // "auto", "no" or a track id.
    Q_PROPERTY(QString selectedAudioId READ selectedAudioId NOTIFY tracksChanged)
    Q_PROPERTY(QString selectedSubtitleId READ selectedSubtitleId NOTIFY tracksChanged)

  public:
    enum class AspectMode { Fit, Fill, Ratio16x9, Ratio4x3 };
    Q_ENUM(AspectMode)
    // What the page does after a key: nothing more, or move focus to a control after the next frame.
    enum class FocusTarget { None, PlayPause, Retry, Unlock };
    Q_ENUM(FocusTarget)

    static constexpr const char *kUserAgents[2] = {"VLC/3.0.20 LibVLC/3.0.20", "IPTVSmartersPro"};
    static constexpr double kSpeeds[6] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};

    explicit PlayerController(QObject *parent = nullptr);
    ~PlayerController() override;

    // Without QML: the state (else the AppState singleton) and the session; then start().
    void setAppState(AppState *state);
    QObject *session() const { return m_session; }
    void setSession(QObject *session);
    // Creates the engine, starts its configuration and opens the request's stream. Called by the page once
    // its session is set (and by tests).
    Q_INVOKABLE void start();
    // The video surface has its render context (libmpv ends a file whose picture starts before it). With
    // a video output, no stream opens until then.
    Q_INVOKABLE void setVideoOutputReady(bool ready);
    // No render context can be made for the engine: every open fails with the overlay.
    Q_INVOKABLE void setVideoOutputFailed(bool failed);
    // The page's window: full screen while the page is open, restored on close.
    Q_INVOKABLE void setWindow(QWindow *window);
    // The page is closing: saves progress, releases the engine, the display lock and full screen. Also
    // run by the destructor.
    Q_INVOKABLE void close();
    // Application quit: closes every open player, so that each stores its final position while the
    // database still takes that write (AppDatabase::close runs it before it closes).
    static void closeAll();

    // Rules exposed for tests.
    static QList<QPair<QString, QString>> buildLiveCandidates(const QString &url);
    static AspectMode aspectModeFromPreference(const QString &value);
    Q_INVOKABLE static QString formatDuration(qint64 ms);
    // Track label of the sheets; `isSubtitle` picks the fallback text.
    static QString trackLabel(const QString &title, const QString &lang, const QString &id, bool isSubtitle);

    const PlaybackRequest &currentRequest() const { return m_request; }
    media::MpvEngine *engine() const { return m_engine.get(); }
    QObject *engineObject() const;
    bool isLive() const { return m_request.isLive(); }
    QString title() const { return m_request.title; }
    QString subtitle() const { return m_request.subtitle; }
    int channelCount() const { return static_cast<int>(m_request.channels.size()); }
    int channelIndex() const { return m_channelIndex; }
    int episodeIndex() const { return m_episodeIndex; }
    bool hasNextEpisode() const;
    bool hasPrevEpisode() const;
    ChannelListModel *channels() { return &m_channelModel; }
    bool isPlaying() const { return m_isPlaying; }
    bool isBuffering() const { return m_isBuffering; }
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    qint64 position() const { return m_positionMs; }
    qint64 duration() const { return m_durationMs; }
    bool isSeeking() const { return m_isSeeking; }
    qint64 dragValueMs() const { return m_dragValueMs; }
    qint64 sliderValue() const;
    qint64 sliderMax() const { return std::max<qint64>(m_durationMs, 1); }
    QString elapsedText() const;
    QString durationText() const { return formatDuration(m_durationMs); }
    bool hudVisible() const { return m_hudVisible; }
    bool locked() const { return m_locked; }
    bool channelPanelOpen() const { return m_channelPanelOpen; }
    bool pipSupported() const { return m_pipSupported; }
    bool inPipMode() const;
    bool landscape() const { return m_landscape; }
    bool hudTimerActive() const { return m_hudTimer.isActive(); }
    QVariantMap nowProgram() const;
    QVariantMap nextProgram() const;
    QString transientMessage() const { return m_transientMessage; }
    AspectMode aspectMode() const { return m_aspectMode; }
    void setAspectMode(AspectMode mode);
    double rate() const { return m_rate; }
    QString rateLabel() const;
    QVariantList audioTracks() const;
    QVariantList subtitleTracks() const;
    QString selectedAudioId() const;
    QString selectedSubtitleId() const;
    int retryCount() const { return m_retryCount; }
    int candidateIndex() const { return m_candidateIndex; }
    const QList<QPair<QString, QString>> &candidates() const { return m_candidates; }

    // Transport and HUD actions.
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void seekRelative(int seconds);
    Q_INVOKABLE void beginDrag(double valueMs);
    Q_INVOKABLE void updateDrag(double valueMs);
    Q_INVOKABLE void endDrag();
    Q_INVOKABLE void scheduleHudAutoHide();
    Q_INVOKABLE void cancelHudTimer();
    Q_INVOKABLE void onVideoSurfaceTap();
    Q_INVOKABLE void openChannelPanel();
    Q_INVOKABLE void closeChannelPanel(); // and schedules the auto-hide
    Q_INVOKABLE void lockScreen();
    Q_INVOKABLE void unlockScreen(); // emits focusRequested(PlayPause)
    Q_INVOKABLE void triggerPip();
    Q_INVOKABLE void toggleOrientation();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void switchToChannel(int index);
    Q_INVOKABLE void switchToEpisode(int index);
    // Sheets: opening cancels the auto-hide, closing (chosen or dismissed) schedules it.
    Q_INVOKABLE void sheetOpened();
    Q_INVOKABLE void sheetClosed();
    Q_INVOKABLE void setRate(double rate);
    Q_INVOKABLE void selectAudioTrack(const QString &id);
    Q_INVOKABLE void selectSubtitleTrack(const QString &id); // "no" turns subtitles off

    // The page's key handler. `pageHasFocus`: the page itself holds focus, no control of it does.
    // Returns true when handled; a focus move, if any, is announced by focusRequested().
    Q_INVOKABLE bool handleRemoteKey(int key, int modifiers, bool autoRepeat, bool pageHasFocus);
    // A back request (Escape through the window, the system's back): true when the page may close now;
    // otherwise the panel or the HUD was closed instead.
    Q_INVOKABLE bool requestBack();

  signals:
    void sessionChanged();
    void engineChanged();
    void requestChanged();
    void stateChanged();
    void positionChanged();
    void epgChanged();
    void tracksChanged();
    void transientMessageChanged();
    // After the next frame the page focuses this control.
    void focusRequested(orvane::PlayerController::FocusTarget target);
    // For tests and benchmarks: a stream began playing its first frame (libmpv's playback restart).
    void firstFrame();

  private:
    QCoro::Task<void> configureNativePlayer();
    QCoro::Task<void> openStream(QString url, bool tryResume = false);
    void openCandidate(const QString &url, const QString &userAgent);
    void flushPendingOpen();
    void tryNextLiveCandidate(const QString &fallbackError = {});
    void markLiveStartedIfReady();
    QCoro::Task<void> persistWatchProgress();
    QCoro::Task<void> loadEpg();
    QCoro::Task<void> doSwitchToChannel(int index);
    QCoro::Task<void> doSwitchToEpisode(int index);
    void attachListeners();
    void updateBuffering();
    void onDuration();
    void failWith(const QString &text);
    void showHud();
    void requestFocus(FocusTarget target);
    void setTransientMessage(const QString &text);

    AppState *m_state = nullptr;
    QPointer<QObject> m_session;
    PlaybackRequest m_request;
    StreamCredentials m_credentials;
    qint64 m_resumePositionMs = 0;
    PlayerTuning m_tuning;
    bool m_started = false;
    bool m_closed = false;

    std::unique_ptr<media::MpvEngine> m_engine;
    std::unique_ptr<KeepDisplayOn> m_keepDisplayOn;
    QPointer<QWindow> m_window;
    Qt::WindowStates m_windowStatesBefore;
    bool m_windowWasFullScreen = false;
    bool m_configDone = false;
    bool m_configFailed = false;

    int m_channelIndex = -1;
    int m_episodeIndex = -1;
    bool m_isPlaying = true;
    bool m_isBuffering = true;
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;
    bool m_isSeeking = false;
    qint64 m_dragValueMs = 0;
    bool m_hudVisible = true;
    bool m_locked = false;
    bool m_channelPanelOpen = false;
    bool m_pipSupported = false;
    bool m_landscape = false;
    bool m_resumeHandled = false;
    std::optional<QString> m_error;
    AspectMode m_aspectMode = AspectMode::Fit;
    double m_rate = 1.0;
    std::optional<EpgProgram> m_nowProgram;
    std::optional<EpgProgram> m_nextProgram;
    QString m_transientMessage;

    QTimer m_hudTimer;
    QTimer m_progressTimer;
    QTimer m_epgTimer;
    QTimer m_retryTimer;
    QTimer m_watchdogTimer;
    QTimer m_messageTimer;
    int m_retryCount = 0;
    QList<QPair<QString, QString>> m_candidates;
    int m_candidateIndex = 0;
    bool m_liveStarted = false;
    // Events of the file being replaced arrive after an open: these mark the new file's own.
    bool m_fileStarted = false;
    bool m_fileLoaded = false;
    bool m_fileEnded = false;
    bool m_lastBuffering = true;
    std::optional<QPair<QString, QString>> m_pendingOpen; // address, User-Agent
    bool m_needsVideoOutput = false;
    bool m_videoOutputReady = false;
    bool m_videoOutputFailed = false;

    ChannelListModel m_channelModel;
};

} // namespace orvane
