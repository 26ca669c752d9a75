#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <QSize>

#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

struct mpv_handle;
struct mpv_event;
struct mpv_node;

namespace orvane::media {

struct MpvTrack
{
    qint64 id = 0; // per type: video 1 and audio 1 both exist
    QString type;  // "video", "audio", "sub"
    QString lang;
    QString title;
    QString codec;
    bool selected = false;
    bool isDefault = false;
    bool external = false;
};

// Owns one libmpv player. Lives on the thread that creates it; every signal is emitted there.
// Writes after start-up are asynchronous, because synchronous calls can block on a slow network.
class MpvEngine : public QObject
{
    Q_OBJECT

  public:
    enum class EndReason { Eof = 0, Stop = 2, Quit = 3, Error = 4, Redirect = 5 };

    // options: set before initialisation, after our fixed ones (vo, ao, hwdec, ...). A failed
    // creation leaves isValid() false and every call a no-op.
    explicit MpvEngine(const QList<QPair<QString, QString>> &options = {}, QObject *parent = nullptr);
    ~MpvEngine() override;

    bool isValid() const { return m_handle != nullptr; }
    // libmpv's cores stop on threads of their own (stopping can wait on the network, and must not hold
    // the GUI or render thread). Waits until every core released so far has stopped; false on time-out.
    // The process waits for them at exit too.
    static bool waitForStoppedCores(int timeoutMs);
    // For a video item's render context. The handle lives until the engine and every holder of this
    // pointer are gone, so a render context made on the render thread can be freed there after the
    // engine was destroyed (libmpv needs the context freed before the handle).
    std::shared_ptr<mpv_handle> sharedHandle() const { return m_shared; }

    // Only network addresses we mean to play reach libmpv: it would also open file:, edl://,
    // memory:// and others. A local path passes only when the user picked it and it exists.
    static bool isAllowedStreamUrl(const QString &url, bool userPickedFile = false);
    // Replaces every address in a text (credentials travel in stream addresses).
    static QString redactAddresses(const QString &text);

    // Throws AppError when the address is refused. Never waits for libmpv: a command it rejects later
    // is reported by openFailed(). The User-Agent applies to this file only.
    void open(const QString &url, const QString &userAgent, bool userPickedFile = false);
    void stop();
    void setPaused(bool paused);
    void seekTo(double seconds);
    void setSpeed(double speed);
    // id < 0: none.
    void setAudioTrack(qint64 id);
    void setSubtitleTrack(qint64 id);
    // Sets an engine property by name; completes with libmpv's result (0 = success).
    QCoro::Task<int> setProperty(QString name, QString value);

    bool paused() const { return m_paused; }
    bool pausedForCache() const { return m_pausedForCache; }
    bool coreIdle() const { return m_coreIdle; }
    std::optional<double> timePos() const { return m_timePos; }
    std::optional<double> duration() const { return m_duration; }
    bool seekable() const { return m_seekable; }
    const QList<MpvTrack> &tracks() const { return m_tracks; }
    std::optional<qint64> audioTrack() const { return m_aid; }
    std::optional<qint64> subtitleTrack() const { return m_sid; }
    double speed() const { return m_speed; }
    // Display size of the video (sample aspect applied); empty while unknown.
    QSize videoSize() const { return m_videoSize; }
    // Cause of the last failed file, with every address replaced; empty while none.
    QString lastError() const { return m_lastError; }

  Q_SIGNALS:
    void pausedChanged();
    void bufferingChanged(); // paused-for-cache, core-idle
    void timePosChanged();
    void durationChanged(); // throttled: availability changes or a step of at least one second
    void seekableChanged();
    void tracksChanged();
    void selectedTracksChanged(); // aid, sid
    void speedChanged();
    void videoSizeChanged();
    void fileStarted(); // a new file began loading: events after it belong to that file
    void fileLoaded();
    void playbackRestarted();
    void endFile(int reason, int error);
    // libmpv refused the last open before it began loading (lastError() says why).
    void openFailed();

  private:
    enum Observed : quint64 {
        PauseProp = 1,
        PausedForCacheProp,
        CoreIdleProp,
        TimePosProp,
        DurationProp,
        SeekableProp,
        TrackListProp,
        AidProp,
        SidProp,
        SpeedProp,
        VideoWidthProp,
        VideoHeightProp,
        FirstRequestId = 1000,
    };

    static void onWakeup(void *self);
    void drain();
    void handleEvent(const mpv_event &event);
    bool isCurrentEntry(qint64 entryId) const;
    void handleOpenReply(const mpv_event &event);
    void handleProperty(quint64 id, const mpv_node *value);
    void flushPendingEnd();
    void handleLog(const QString &prefix, const QString &level, const QString &text);
    void setTrackProperty(const char *name, qint64 id);
    void commandAsync(const QList<QString> &args);
    QString redactCurrent(const QString &text) const;

    // A pending setProperty waits on its own request id: awaiting a shared reply signal in a loop met two
    // queued emissions on one waiter and resumed a task that had moved on.
    struct Waiter
    {
        std::coroutine_handle<> handle;
        int *result;
    };
    struct PropertyReply
    {
        MpvEngine *engine;
        quint64 id;
        int result = 0;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            engine->m_waiters.insert(id, {waiting, &result});
        }
        int await_resume() const noexcept { return result; }
    };
    void resumeWaiter(quint64 id, int error);
    QHash<quint64, Waiter> m_waiters;

    mpv_handle *m_handle = nullptr;
    std::shared_ptr<mpv_handle> m_shared;
    std::atomic<bool> m_drainQueued{false};
    quint64 m_nextRequestId = FirstRequestId;

    bool m_paused = false;
    bool m_pausedForCache = false;
    bool m_coreIdle = true;
    std::optional<double> m_timePos;
    std::optional<double> m_duration;
    std::optional<double> m_emittedDuration;
    bool m_seekable = false;
    QList<MpvTrack> m_tracks;
    std::optional<qint64> m_aid;
    std::optional<qint64> m_sid;
    double m_speed = 1.0;
    QSize m_videoSize;

    std::optional<std::pair<int, int>> m_pendingEnd; // reason, error
    QString m_currentUrl;
    // The playlist entries of the newest open (more than one when it answered with a playlist): the
    // start and end of an entry it replaced are not its own.
    qint64 m_entryId = -1;       // -1: not known, every file's events pass
    quint64 m_openRequestId = 0; // the loadfile whose answer is still to come
    qint64 m_lastEntryId = -1;
    QString m_lastLogError; // redacted, since the current file started
    QString m_lastError;
};

} // namespace orvane::media
