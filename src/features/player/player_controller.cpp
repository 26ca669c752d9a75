/*
 * Runs one player page on top of the mpv engine, with a channel list model for the live panel.
 * start() copies the request from the session, creates the engine, applies its settings
 * asynchronously and queues the first address. Every open goes through m_pendingOpen and
 * flushPendingOpen, which waits for the settings and, when the engine draws through libmpv, for
 * the video surface. Live channels walk through address and user-agent candidates under a watchdog
 * and a retry pause, while films resume once their duration is known. Timers hide the HUD, store
 * watch progress and reload the guide, and close() stops them, saves the position and restores the
 * window.
 */
#include "player_controller.h"

#include "app_database.h"
#include "app_error.h"
#include "app_state.h"
#include "app_state_qml.h"
#include "detached_task.h"
#include "keep_display_on.h"
#include "l10n.h"
#include "mpv_engine.h"
#include "mpv_video_item.h"
#include "pip_service.h"
#include "playback_launcher.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QLoggingCategory>

#include <cmath>

namespace orvane {

Q_LOGGING_CATEGORY(lcPlayer, "orvane.player")

PlayerTuning &PlayerTuning::current()
{
    // One shared instance; start() copies it, so a change reaches only controllers started
    // afterwards.
    static PlayerTuning tuning;
    return tuning;
}

// ---- channel list ----

void ChannelListModel::setChannels(const QList<ChannelItem> &channels, const QString &currentStreamId)
{
    // The whole list is replaced, and the current id is set inside the reset so views read it
    // together with the new rows.
    beginResetModel();
    m_channels = channels;
    m_current = currentStreamId;
    endResetModel();
}

void ChannelListModel::setCurrent(const QString &currentStreamId)
{
    // The old and new current rows are not tracked by index, so every row's IsCurrentRole is
    // refreshed.
    if (currentStreamId == m_current)
        return;
    m_current = currentStreamId;
    // On an empty list index(rowCount() - 1) would be index(-1), so no change is signalled.
    if (!m_channels.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1), {IsCurrentRole});
}

void ChannelListModel::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    // Rows are flagged through MatchesRole instead of removed, so row numbers stay equal to
    // positions in m_channels and to m_channelIndex.
    m_needle = text.trimmed().toLower();
    if (!m_channels.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1), {MatchesRole});
    emit searchChanged();
}

bool ChannelListModel::matches(int row) const
{
    // An empty needle matches every row; e.g. the search " BBC " matches "bbc one".
    return m_needle.isEmpty() || m_channels.at(row).name.toLower().contains(m_needle);
}

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_channels.size());
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    // A row outside the list returns an empty value.
    if (!index.isValid() || index.row() >= m_channels.size())
        return {};
    const ChannelItem &c = m_channels.at(index.row());
    switch (role) {
    case NameRole:
        return c.name;
    case LogoUrlRole:
        return c.logoUrl.value_or(QString());
    case IsCurrentRole:
        return c.streamId == m_current;
    case MatchesRole:
        return matches(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    // The names the QML delegates bind to.
    return {
        {NameRole, "name"}, {LogoUrlRole, "logoUrl"}, {IsCurrentRole, "isCurrent"}, {MatchesRole, "matches"}};
}

// ---- controller ----

namespace {
// Every controller not yet closed: closeAll() reaches them when the application quits.
QList<PlayerController *> &openControllers()
{
    // Controllers add themselves in the constructor and remove themselves in close().
    static QList<PlayerController *> controllers;
    return controllers;
}
} // namespace

void PlayerController::closeAll()
{
    // Iterates a copy because each close() removes its controller from the list.
    const QList<PlayerController *> open = openControllers();
    for (PlayerController *controller : open)
        controller->close();
}

PlayerController::PlayerController(QObject *parent) : QObject(parent)
{
    openControllers().append(this);
    // The progress and guide timers keep repeating; these four fire once per start.
    for (QTimer *t : {&m_hudTimer, &m_retryTimer, &m_watchdogTimer, &m_messageTimer})
        t->setSingleShot(true);
    connect(&m_hudTimer, &QTimer::timeout, this, [this] {
        // The HUD hides only while playing with the channel panel shut; otherwise it stays up
        // until the timer is restarted.
        if (!m_closed && m_isPlaying && !m_channelPanelOpen && m_hudVisible) {
            m_hudVisible = false;
            emit stateChanged();
        }
    });
    connect(&m_progressTimer, &QTimer::timeout, this, [this] { detach(persistWatchProgress()); });
    connect(&m_epgTimer, &QTimer::timeout, this, [this] { detach(loadEpg()); });
    connect(&m_watchdogTimer, &QTimer::timeout, this, [this] {
        // The watchdog counts only until the live stream has started.
        if (!m_closed && isLive() && !m_liveStarted)
            tryNextLiveCandidate();
    });
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        // Fires after the pause between cycles: tryNextLiveCandidate has already reset the index
        // to 0, so the cycle restarts at the first candidate.
        if (!m_closed && !m_candidates.isEmpty())
            openCandidate(m_candidates.at(0).first, m_candidates.at(0).second);
    });
    connect(&m_messageTimer, &QTimer::timeout, this, [this] { setTransientMessage({}); });
    // Track labels come from translated fallbacks, so a language change re-emits tracksChanged.
    connect(L10n::instance(), &L10n::languageChanged, this, &PlayerController::tracksChanged);
}

PlayerController::~PlayerController()
{
    // Removes the controller from the open list, stores progress and restores the window if
    // close() has not run yet.
    close();
}

void PlayerController::setAppState(AppState *state)
{
    m_state = state;
}

void PlayerController::setSession(QObject *session)
{
    // The session is fixed once playback has started.
    if (m_started || session == m_session)
        return;
    m_session = session;
    emit sessionChanged();
}

void PlayerController::setWindow(QWindow *window)
{
    // Drops the old window's connections to this controller so only the new one can pause the
    // engine.
    if (m_window)
        m_window->disconnect(this);
    m_window = window;
    // Sent to the background: pause, and stay paused when it comes back.
    if (window)
        connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
            // Only pauses: the window coming back does not resume.
            if ((visibility == QWindow::Minimized || visibility == QWindow::Hidden) && m_engine && !m_closed)
                m_engine->setPaused(true);
        });
}

QObject *PlayerController::engineObject() const
{
    return m_engine.get();
}

void PlayerController::start()
{
    auto *session = qobject_cast<PlaybackSession *>(m_session.data());
    // Runs once and only with a PlaybackSession; every later call, and any call after close, does
    // nothing.
    if (m_started || m_closed || !session)
        return;
    m_started = true;
    // The tuning is copied, so its values hold for this controller's whole life.
    m_tuning = PlayerTuning::current();
    m_request = session->request;
    m_credentials = session->credentials;
    m_resumePositionMs = session->resumePositionMs;
    if (!m_state)
        m_state = AppStateForeign::instance;

    if (!m_request.channels.isEmpty()) {
        // The current channel is found by its item id; if none matches, m_channelIndex keeps its
        // initial value.
        for (int i = 0; i < m_request.channels.size(); ++i) {
            if (m_request.channels.at(i).streamId == m_request.itemId) {
                m_channelIndex = i;
                break;
            }
        }
        m_channelModel.setChannels(m_request.channels, m_request.itemId);
    }
    if (!m_request.episodes.isEmpty())
        m_episodeIndex = m_request.episodeIndex.value_or(0);

    // The subtitle look is an engine option; scaling and the fit are the video surface's to set.
    m_engine =
        std::make_unique<media::MpvEngine>(VideoOptions::subtitleStyleOptions() + m_tuning.engineOptions);
    // With "vo=libmpv" in the engine options, opens also wait for setVideoOutputReady or
    // setVideoOutputFailed.
    m_needsVideoOutput = m_tuning.engineOptions.contains({QStringLiteral("vo"), QStringLiteral("libmpv")});
    // Runs without waiting; the first open stays pending until the settings are done.
    detach(configureNativePlayer());

    // Full screen while playing, as a TV player; restored on close.
    if (m_window) {
        // The states before are kept so close() puts the window back only if this controller made
        // it full screen.
        m_windowWasFullScreen = m_window->windowStates() & Qt::WindowFullScreen;
        m_windowStatesBefore = m_window->windowStates();
        if (!m_windowWasFullScreen)
            m_window->showFullScreen();
    }
    m_keepDisplayOn = std::make_unique<KeepDisplayOn>(QStringLiteral("Playing video"));
    connect(PipService::instance(), &PipService::pipModeChanged, this, &PlayerController::stateChanged);
    QPointer<PlayerController> self(this);
    // The answer is applied only if the controller still exists, is open and the value changed.
    QCoro::connect(PipService::instance()->isSupported(), this, [self](bool supported) {
        if (self && !self->m_closed && supported != self->m_pipSupported) {
            self->m_pipSupported = supported;
            emit self->stateChanged();
        }
    });

    // Listeners are attached before the first open so no engine signal is missed.
    attachListeners();
    emit engineChanged();
    emit requestChanged();

    // First resolution of the state: the fit from the preference and the guide strip.
    if (m_state)
        m_aspectMode = aspectModeFromPreference(m_state->defaultAspect());
    emit stateChanged();

    // The first open is the only one that may seek to the stored resume position.
    detach(openStream(m_request.streamUrl, true));
    scheduleHudAutoHide();
    m_progressTimer.start(m_tuning.progressMs);
    m_epgTimer.start(m_tuning.epgMs);
    detach(loadEpg());
}

void PlayerController::close()
{
    if (m_closed)
        return;
    // Marked closed first: pending coroutines and timer slots check m_closed and stop.
    m_closed = true;
    openControllers().removeOne(this);
    for (QTimer *t :
         {&m_hudTimer, &m_progressTimer, &m_epgTimer, &m_retryTimer, &m_watchdogTimer, &m_messageTimer})
        t->stop();
    // A controller that never started has nothing to store, no engine and no window state to
    // restore.
    if (!m_started)
        return;
    // The values are taken now; the write outlives the page.
    detach(persistWatchProgress());
    if (m_engine) {
        // Disconnected before the reset so signals raised while the engine is destroyed never
        // reach the controller.
        m_engine->disconnect(this);
        m_engine.reset();
        emit engineChanged();
    }
    m_keepDisplayOn.reset();
    // Restored only when the window was not full screen before and still is.
    if (m_window && !m_windowWasFullScreen && (m_window->windowStates() & Qt::WindowFullScreen))
        m_window->setWindowStates(m_windowStatesBefore);
}

void PlayerController::attachListeners()
{
    media::MpvEngine *e = m_engine.get();
    // Events are gated on fileStarted because the file replaced by an open ends after the new open
    // is issued.
    connect(e, &media::MpvEngine::fileStarted, this, [this] { m_fileStarted = true; });
    connect(e, &media::MpvEngine::fileLoaded, this, [this] {
        if (!m_fileStarted)
            return;
        m_fileLoaded = true;
        updateBuffering();
    });
    connect(e, &media::MpvEngine::playbackRestarted, this, [this] {
        // firstFrame is emitted only for a file that has loaded.
        if (m_fileLoaded)
            emit firstFrame();
    });
    connect(e, &media::MpvEngine::pausedChanged, this, [this] {
        // Playing restarts the HUD hide timer; pausing stops it, so the HUD stays up while paused.
        const bool playing = !m_engine->paused();
        m_isPlaying = playing;
        emit stateChanged();
        if (playing)
            scheduleHudAutoHide();
        else
            cancelHudTimer();
    });
    connect(e, &media::MpvEngine::bufferingChanged, this, &PlayerController::updateBuffering);
    connect(e, &media::MpvEngine::timePosChanged, this, [this] {
        // At the end the engine drops its position: keep the last one, which close stores.
        if (m_isSeeking || !m_fileLoaded || m_fileEnded || !m_engine->timePos())
            return;
        // Seconds become rounded milliseconds: 12.3456 s gives 12346 ms.
        const qint64 ms = std::llround(m_engine->timePos().value_or(0.0) * 1000.0);
        // The first positive position counts as a live start and stops the watchdog.
        if (ms > 0)
            markLiveStartedIfReady();
        if (ms != m_positionMs) {
            m_positionMs = ms;
            emit positionChanged();
        }
    });
    // A live stream's duration is only what the cache holds and grows with it: live has no length. A
    // film keeps the engine's, also from a server that cannot seek (no HTTP Range).
    connect(e, &media::MpvEngine::durationChanged, this, [this] {
        if (isLive() || !m_fileLoaded || m_fileEnded || !m_engine->duration())
            return;
        const qint64 ms = std::llround(*m_engine->duration() * 1000.0);
        if (ms == m_durationMs)
            return;
        m_durationMs = ms;
        emit stateChanged();
        // May seek to the resume position now that the length is known.
        onDuration();
    });
    connect(e, &media::MpvEngine::tracksChanged, this, &PlayerController::tracksChanged);
    connect(e, &media::MpvEngine::selectedTracksChanged, this, &PlayerController::tracksChanged);
    // Refused by libmpv before loading: as a load failure, the next live candidate or the overlay.
    connect(e, &media::MpvEngine::openFailed, this, [this] {
        if (isLive())
            tryNextLiveCandidate(m_engine->lastError());
        else
            failWith(m_engine->lastError());
    });
    connect(e, &media::MpvEngine::endFile, this, [this](int reason, int) {
        // The end of the file an open replaced comes before the new file starts.
        if (!m_fileStarted)
            return;
        // From here position, duration and buffering updates are ignored until the next open
        // resets the flag.
        m_fileEnded = true;
        // A live stream has no end: the server closing it fails that address, or the picture would freeze.
        if (isLive() && reason == static_cast<int>(media::MpvEngine::EndReason::Eof)) {
            tryNextLiveCandidate(QStringLiteral("end of stream"));
            return;
        }
        if (reason != static_cast<int>(media::MpvEngine::EndReason::Error))
            return; // nothing happens when a film ends
        const QString text = m_engine->lastError().trimmed();
        // An error end without text changes nothing.
        if (text.isEmpty())
            return;
        if (isLive())
            tryNextLiveCandidate(text);
        else
            failWith(text);
    });
}

void PlayerController::updateBuffering()
{
    if (!m_engine || !m_fileLoaded || m_fileEnded)
        return; // the file being replaced, or one that ended
    // Buffering shows only in properties: waiting for the cache, or idle while meant to play.
    const bool buffering = m_engine->pausedForCache() || (m_engine->coreIdle() && !m_engine->paused());
    // Emitted only on change; each open sets m_lastBuffering to true, so the first reading that is
    // not buffering gets through.
    if (buffering == m_lastBuffering)
        return;
    m_lastBuffering = buffering;
    // Buffering ending while meant to play also counts as a live start.
    if (!buffering && m_isPlaying)
        markLiveStartedIfReady();
    m_isBuffering = buffering;
    emit stateChanged();
}

QCoro::Task<void> PlayerController::configureNativePlayer()
{
    QPointer<PlayerController> self(this);
    QList<QPair<QString, QString>> steps;
    // The CA file step is added only when a bundle path exists.
    if (const auto ca = CaBundle::path())
        steps.append({QStringLiteral("tls-ca-file"), *ca});
    steps += {{QStringLiteral("tls-verify"), QStringLiteral("yes")},
              {QStringLiteral("network-timeout"), QStringLiteral("15")},
              {QStringLiteral("hwdec"), QStringLiteral("auto-safe")},
              {QStringLiteral("demuxer-lavf-o"),
               QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_delay_max=3")},
              {QStringLiteral("demuxer-lavf-probesize"), QStringLiteral("524288")},
              {QStringLiteral("demuxer-lavf-analyzeduration"), QStringLiteral("2")},
              {QStringLiteral("cache"), QStringLiteral("yes")},
              {QStringLiteral("demuxer-readahead-secs"), QStringLiteral("5")}};
    // Overrides replace the values of settings of the same name, the last match winning; an
    // override with a name not in the list is not added.
    for (auto &[name, value] : steps)
        for (const auto &[overName, overValue] : std::as_const(m_tuning.configOverrides))
            if (overName == name)
                value = overValue;
    bool failed = false;
    // Settings are sent one at a time in order; the first refusal stops the rest from being sent.
    for (const auto &[name, value] : std::as_const(steps)) {
        // Read again at each step because close() may have reset the engine during the previous
        // wait.
        media::MpvEngine *engine = m_engine.get();
        if (!engine)
            co_return;
        // Copies kept in the coroutine frame for the duration of the await.
        const QString n = name;
        const QString v = value;
        const int rc = co_await engine->setProperty(n, v);
        // The controller may have been deleted or closed during the wait.
        if (!self || self->m_closed)
            co_return;
        if (rc < 0) {
            qCWarning(lcPlayer) << "engine setting" << name << "refused:" << rc;
            failed = true;
            break;
        }
    }
    // Done is set even after a refusal, so the pending open resolves into the error overlay
    // instead of waiting forever.
    m_configDone = true;
    m_configFailed = failed;
    flushPendingOpen();
}

QCoro::Task<void> PlayerController::openStream(QString url, bool tryResume)
{
    // Credentials are completed first, then local paths resolved; m_request.streamUrl keeps the
    // stored form.
    const QString completed = m_request.openableAddress(m_credentials.complete(url));
    m_watchdogTimer.stop();
    m_retryTimer.stop();
    // Each new open starts with no retry cycles used.
    m_retryCount = 0;
    m_liveStarted = false;
    if (m_positionMs != 0) {
        m_positionMs = 0;
        emit positionChanged();
    }
    // The overlay goes with the Retry button that may hold the focus: it returns to the transport row.
    const bool hadError = std::exchange(m_error, std::nullopt).has_value();
    m_isBuffering = true;
    m_durationMs = 0;
    // Without tryResume the stored resume position is never applied again for this controller.
    if (!tryResume)
        m_resumeHandled = true;
    emit stateChanged();
    if (hadError && m_hudVisible && !m_locked)
        requestFocus(FocusTarget::PlayPause);

    if (isLive()) {
        // Live: every fallback address with every user agent, starting with the first.
        m_candidates = buildLiveCandidates(completed);
        m_candidateIndex = 0;
        openCandidate(m_candidates.at(0).first, m_candidates.at(0).second);
        co_return;
    }
    m_candidates.clear();
    // A film is opened once, with the first user agent and no fallbacks.
    openCandidate(completed, QString::fromLatin1(kUserAgents[0]));
    // The chosen speed survives an episode switch.
    if (m_rate != 1.0 && m_engine)
        m_engine->setSpeed(m_rate);
}

void PlayerController::openCandidate(const QString &url, const QString &userAgent)
{
    m_watchdogTimer.stop();
    m_liveStarted = false;
    // Only the newest open matters; it waits for the engine settings and the picture's render context.
    m_pendingOpen = {url, userAgent};
    flushPendingOpen();
}

void PlayerController::flushPendingOpen()
{
    // The engine needs its libmpv output but the surface reported a failure: the open fails
    // instead of waiting.
    const bool noOutput = m_needsVideoOutput && m_videoOutputFailed;
    // Waits for the settings and the surface; an output failure ends the wait either way.
    if (!m_pendingOpen || m_closed || !m_engine || (!m_configDone && !noOutput) ||
        (m_needsVideoOutput && !m_videoOutputReady && !noOutput))
        return;
    // Taking the value clears the pending open, so it runs at most once.
    const auto [url, userAgent] = *std::exchange(m_pendingOpen, std::nullopt);
    if (noOutput) {
        failWith(QStringLiteral("Video output unavailable"));
        return;
    }
    if (m_configFailed) {
        failWith(QStringLiteral("Player settings refused"));
        return;
    }
    // Flags for the new file: events of the file being replaced are ignored by the listeners.
    m_fileStarted = m_fileLoaded = m_fileEnded = false;
    m_lastBuffering = true;
    try {
        // The engine is told whether local files are allowed for this request.
        m_engine->open(url, userAgent, m_request.userPickedFile);
    } catch (const AppError &e) {
        // Refused before it reached the engine (scheme, line breaks): no other candidate would pass.
        failWith(e.message());
        return;
    }
    // The engine keeps its pause across files: an open starts playing.
    m_engine->setPaused(false);
    if (isLive())
        m_watchdogTimer.start(m_tuning.watchdogMs);
}

void PlayerController::setVideoOutputReady(bool ready)
{
    m_videoOutputReady = ready;
    flushPendingOpen();
}

void PlayerController::setVideoOutputFailed(bool failed)
{
    if (failed)
        qCWarning(lcPlayer) << "no video output for the engine";
    m_videoOutputFailed = failed;
    flushPendingOpen();
}

QList<QPair<QString, QString>> PlayerController::buildLiveCandidates(const QString &url)
{
    const QString trimmed = url.trimmed();
    QStringList addresses{trimmed};
    const QUrl parsed(trimmed);
    const QString scheme = parsed.scheme().toLower();
    // Works on the encoded path so the variants keep the original escaping.
    const QString path = parsed.path(QUrl::FullyEncoded);
    if (parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !path.isEmpty()) {
        const QString lower = path.toLower();
        auto withPath = [&](const QString &newPath) {
            QUrl copy = parsed;
            copy.setPath(newPath, QUrl::TolerantMode);
            return copy.toString(QUrl::FullyEncoded);
        };
        if (lower.endsWith(QLatin1String(".ts"))) {
            addresses << withPath(path.chopped(3) + QStringLiteral(".m3u8"));
        } else if (lower.endsWith(QLatin1String(".m3u8"))) {
            addresses << withPath(path.chopped(5) + QStringLiteral(".ts"));
        } else if (!path.contains(u'.')) {
            addresses << withPath(path + QStringLiteral(".m3u8")) << withPath(path + QStringLiteral(".ts"));
        }
    }
    QList<QPair<QString, QString>> out;
    // Ordered by user agent first: all addresses with the first agent, then all with the next;
    // three addresses and two agents give six candidates.
    for (const char *agent : kUserAgents)
        for (const QString &a : std::as_const(addresses))
            out.append({a, QString::fromLatin1(agent)});
    return out;
}

void PlayerController::tryNextLiveCandidate(const QString &fallbackError)
{
    if (m_closed || !isLive())
        return;
    m_watchdogTimer.stop();
    m_retryTimer.stop();
    // Moves to the next candidate, clearing any error and showing buffering.
    if (m_candidateIndex + 1 < m_candidates.size()) {
        ++m_candidateIndex;
        m_error.reset();
        m_isBuffering = true;
        emit stateChanged();
        openCandidate(m_candidates.at(m_candidateIndex).first, m_candidates.at(m_candidateIndex).second);
    } else if (m_retryCount < m_tuning.retryCycles) {
        ++m_retryCount;
        m_candidateIndex = 0;
        m_error.reset();
        m_isBuffering = true;
        emit stateChanged();
        m_pendingOpen.reset();
        m_retryTimer.start(m_tuning.retryPauseMs);
    } else {
        // All cycles used: with retryCycles 2 and six candidates that is 18 opens before the
        // overlay, unless the stream started and reset the count.
        failWith(fallbackError.isEmpty() ? QStringLiteral("timeout") : fallbackError);
    }
}

void PlayerController::failWith(const QString &text)
{
    m_watchdogTimer.stop();
    m_retryTimer.stop();
    // An empty text still shows an overlay, with "error".
    m_error = text.isEmpty() ? QStringLiteral("error") : text;
    m_isBuffering = false;
    // The HUD is shown and focus goes to Retry.
    m_hudVisible = true;
    emit stateChanged();
    requestFocus(FocusTarget::Retry);
}

void PlayerController::markLiveStartedIfReady()
{
    if (!isLive() || m_liveStarted)
        return;
    m_liveStarted = true;
    m_watchdogTimer.stop();
    // A stream that started gets full retry cycles again if it drops later.
    m_retryCount = 0;
}

void PlayerController::onDuration()
{
    // Resume applies once per controller, only to films, only past the 5000 ms threshold and only
    // with a known duration.
    if (m_resumeHandled || isLive() || m_resumePositionMs <= PlaybackLauncher::kResumeThresholdMs ||
        m_durationMs <= 0)
        return;
    // Near the end the film starts over: 57 min into 60 min is 95 % and is not resumed.
    if (static_cast<double>(m_resumePositionMs) >= 0.95 * static_cast<double>(m_durationMs))
        return;
    m_resumeHandled = true;
    if (m_engine)
        m_engine->seekTo(static_cast<double>(m_resumePositionMs) / 1000.0);
    // The notice is cleared by the message timer after resumeMessageMs.
    setTransientMessage(L10n::instance()->tr(QStringLiteral("resumed_from")) + u' ' +
                        formatDuration(m_resumePositionMs));
    m_messageTimer.start(m_tuning.resumeMessageMs);
}

QCoro::Task<void> PlayerController::persistWatchProgress()
{
    // Nothing is stored for live streams or before any position is known.
    if (!m_state || isLive() || m_positionMs <= 0)
        co_return;
    WatchHistoryItem item;
    item.sourceId = m_request.sourceId;
    item.kind = m_request.kind;
    item.itemId = m_request.itemId;
    item.title = m_request.title;
    if (!m_request.subtitle.isEmpty())
        item.subtitle = m_request.subtitle;
    if (!m_request.posterUrl.isEmpty())
        item.posterUrl = m_request.posterUrl;
    item.streamUrl = m_request.streamUrl; // the stored form: never the completed address
    item.positionMs = m_positionMs;
    // An unknown duration is stored as 0.
    item.durationMs = std::max<qint64>(0, m_durationMs);
    item.updatedAt = QDateTime::currentDateTime();
    // Everything the write needs is taken before the await, so it does not touch the controller
    // afterwards.
    AppState *state = m_state;
    co_await state->recordWatchHistory(std::move(item));
}

QCoro::Task<void> PlayerController::loadEpg()
{
    QPointer<PlayerController> self(this);
    // The guide is looked up only for live channels with a guide id.
    const QString id = m_request.epgChannelId.trimmed();
    if (m_state && isLive() && !id.isEmpty()) {
        const QString normalized = EpgProgram::normalizeId(id);
        const QString sourceId = m_request.sourceId;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        auto future = m_state->database().getNowNext(sourceId, {normalized}, now);
        const QHash<QString, NowNext> map = co_await future;
        // Results are dropped when the controller is gone or closed, or when the channel changed
        // during the query (the normalized ids differ).
        if (!self || m_closed || !isLive() ||
            EpgProgram::normalizeId(m_request.epgChannelId.trimmed()) != normalized)
            co_return;
        const NowNext entry = map.value(normalized);
        m_nowProgram = entry.now;
        m_nextProgram = entry.next;
        emit epgChanged();
        co_return;
    }
    // Otherwise any programmes left from an earlier channel are cleared.
    if (!m_closed && (m_nowProgram || m_nextProgram)) {
        m_nowProgram.reset();
        m_nextProgram.reset();
        emit epgChanged();
    }
}

static QVariantMap programMap(const std::optional<EpgProgram> &p)
{
    // An absent programme becomes an empty map for QML.
    if (!p)
        return {};
    return {{QStringLiteral("title"), p->title},
            {QStringLiteral("startMs"), p->startMs},
            {QStringLiteral("stopMs"), p->stopMs},
            {QStringLiteral("description"), p->description.value_or(QString())},
            {QStringLiteral("progress"), p->progressAt(QDateTime::currentMSecsSinceEpoch())}};
}

QVariantMap PlayerController::nowProgram() const
{
    return programMap(m_nowProgram);
}

QVariantMap PlayerController::nextProgram() const
{
    return programMap(m_nextProgram);
}

void PlayerController::switchToChannel(int index)
{
    detach(doSwitchToChannel(index));
}

QCoro::Task<void> PlayerController::doSwitchToChannel(int index)
{
    // Out-of-range indexes and closed controllers do nothing.
    if (m_closed || index < 0 || index >= m_request.channels.size())
        co_return;
    QPointer<PlayerController> self(this);
    const ChannelItem channel = m_request.channels.at(index);
    m_channelIndex = index;
    m_channelPanelOpen = false;
    PlaybackRequest next = PlaybackRequest::forChannel(channel, m_request.channels);
    // The local-file permission and playlist folder carry over to the new channel's request.
    next.userPickedFile = m_request.userPickedFile;
    next.localPlaylistDir = m_request.localPlaylistDir;
    m_request = std::move(next);
    m_channelModel.setCurrent(channel.streamId);
    emit requestChanged();
    emit stateChanged();
    co_await persistWatchProgress();
    if (!self || m_closed)
        co_return;
    co_await openStream(channel.streamUrl);
    if (!self || m_closed)
        co_return;
    detach(loadEpg());
    scheduleHudAutoHide();
}

void PlayerController::switchToEpisode(int index)
{
    detach(doSwitchToEpisode(index));
}

QCoro::Task<void> PlayerController::doSwitchToEpisode(int index)
{
    if (m_closed || index < 0 || index >= m_request.episodes.size())
        co_return;
    QPointer<PlayerController> self(this);
    // The current episode's progress is stored before the request is replaced; the range is
    // checked again after the wait.
    co_await persistWatchProgress();
    if (!self || m_closed || index >= m_request.episodes.size())
        co_return;
    m_episodeIndex = index;
    // The current poster is the fallback when the new episode has no thumbnail.
    m_request = PlaybackRequest::forEpisode(m_request, index, m_request.posterUrl);
    emit requestChanged();
    emit stateChanged();
    const QString url = m_request.streamUrl;
    co_await openStream(url);
    if (!self || m_closed)
        co_return;
    scheduleHudAutoHide();
}

bool PlayerController::hasNextEpisode() const
{
    // Needs a following episode in the list and a non-negative current index.
    return !isLive() && !m_request.episodes.isEmpty() && m_episodeIndex >= 0 &&
           m_episodeIndex + 1 < m_request.episodes.size();
}

bool PlayerController::hasPrevEpisode() const
{
    return !isLive() && !m_request.episodes.isEmpty() && m_episodeIndex > 0;
}

void PlayerController::retry()
{
    if (m_closed)
        return;
    const QString url = m_request.streamUrl;
    // Retry reopens the stored address, which is completed again in openStream.
    detach(openStream(url));
}

// ---- HUD ----

void PlayerController::scheduleHudAutoHide()
{
    m_hudTimer.stop();
    // The timer starts only while playing with the panel shut; stateChanged is emitted in every
    // case.
    if (!m_closed && m_isPlaying && !m_channelPanelOpen)
        m_hudTimer.start(m_tuning.hudHideMs);
    emit stateChanged();
}

void PlayerController::cancelHudTimer()
{
    m_hudTimer.stop();
    emit stateChanged();
}

void PlayerController::showHud()
{
    if (!m_hudVisible) {
        m_hudVisible = true;
        emit stateChanged();
    }
}

void PlayerController::requestFocus(FocusTarget target)
{
    emit focusRequested(target);
}

void PlayerController::onVideoSurfaceTap()
{
    // Taps are ignored in picture-in-picture mode.
    if (m_closed || inPipMode())
        return;
    if (m_channelPanelOpen) {
        m_channelPanelOpen = false;
        scheduleHudAutoHide();
        return;
    }
    // A tap toggles the HUD; showing it restarts the hide timer.
    m_hudVisible = !m_hudVisible;
    if (m_hudVisible)
        scheduleHudAutoHide();
    else
        cancelHudTimer();
}

void PlayerController::openChannelPanel()
{
    // The panel opens only when there is a channel list; the HUD timer stops so the HUD stays up
    // behind it.
    if (m_closed || m_request.channels.isEmpty())
        return;
    m_hudTimer.stop();
    m_channelPanelOpen = true;
    emit stateChanged();
}

void PlayerController::closeChannelPanel()
{
    m_channelPanelOpen = false;
    scheduleHudAutoHide();
}

void PlayerController::lockScreen()
{
    // Locked: the HUD hides and the key handler swallows everything but media keys, select and
    // back.
    m_locked = true;
    m_hudVisible = false;
    emit stateChanged();
}

void PlayerController::unlockScreen()
{
    m_locked = false;
    m_hudVisible = true;
    scheduleHudAutoHide();
    requestFocus(FocusTarget::PlayPause);
}

bool PlayerController::inPipMode() const
{
    return PipService::instance()->isInPipMode();
}

void PlayerController::triggerPip()
{
    const QSize size = m_engine ? m_engine->videoSize() : QSize();
    // Without a known video size the request uses a 16 by 9 shape.
    const int w = size.width() > 0 ? size.width() : 16;
    const int h = size.height() > 0 ? size.height() : 9;
    detach(PipService::instance()->enterPip(w, h));
}

void PlayerController::toggleOrientation()
{
    // A desktop window has no orientation to request; the state still alternates.
    m_landscape = !m_landscape;
    scheduleHudAutoHide();
}

void PlayerController::togglePlayPause()
{
    // Pauses when playing and plays when paused; m_isPlaying follows through pausedChanged.
    if (m_engine)
        m_engine->setPaused(m_isPlaying);
}

void PlayerController::seekRelative(int seconds)
{
    // The target stays within 0 and the duration: at 5 s, -10 s seeks to 0; with no known duration
    // every seek goes to 0.
    const qint64 max = m_durationMs < 1 ? 0 : m_durationMs;
    const qint64 target = std::clamp<qint64>(m_positionMs + qint64(seconds) * 1000, 0, max);
    if (m_engine)
        m_engine->seekTo(static_cast<double>(target) / 1000.0);
    scheduleHudAutoHide();
}

void PlayerController::beginDrag(double valueMs)
{
    m_hudTimer.stop();
    m_isSeeking = true;
    // While dragging, engine positions are ignored and the slider shows the drag value.
    m_dragValueMs = std::llround(valueMs);
    emit positionChanged();
    emit stateChanged();
}

void PlayerController::updateDrag(double valueMs)
{
    if (!m_isSeeking)
        return;
    m_dragValueMs = std::llround(valueMs);
    emit positionChanged();
}

void PlayerController::endDrag()
{
    if (!m_isSeeking)
        return;
    const qint64 target = m_dragValueMs;
    if (m_engine)
        m_engine->seekTo(static_cast<double>(target) / 1000.0);
    // Set at once so the slider does not jump back before the engine reports the new position.
    m_positionMs = target;
    m_isSeeking = false;
    emit positionChanged();
    scheduleHudAutoHide();
}

qint64 PlayerController::sliderValue() const
{
    // The shown value is kept within 0 and sliderMax().
    return std::clamp<qint64>(m_isSeeking ? m_dragValueMs : m_positionMs, 0, sliderMax());
}

QString PlayerController::elapsedText() const
{
    return formatDuration(m_isSeeking ? m_dragValueMs : m_positionMs);
}

QString PlayerController::formatDuration(qint64 ms)
{
    // Example: 3723456 ms is 3723 s, "1:02:03"; 65000 ms gives "01:05"; negative values show
    // "00:00".
    const qint64 total = std::max<qint64>(0, ms) / 1000;
    const qint64 h = total / 3600;
    const qint64 m = (total / 60) % 60;
    const qint64 s = total % 60;
    const QString mm = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(mm, ss) : QStringLiteral("%1:%2").arg(mm, ss);
}

void PlayerController::setTransientMessage(const QString &text)
{
    // No signal when the text is unchanged.
    if (text == m_transientMessage)
        return;
    m_transientMessage = text;
    emit transientMessageChanged();
}

// ---- sheets ----

void PlayerController::sheetOpened()
{
    // The HUD stays up while a sheet is open and starts its hide timer again once it closes.
    cancelHudTimer();
}

void PlayerController::sheetClosed()
{
    scheduleHudAutoHide();
}

PlayerController::AspectMode PlayerController::aspectModeFromPreference(const QString &value)
{
    // Any other preference value gives Fit.
    if (value == QLatin1String("fill"))
        return AspectMode::Fill;
    if (value == QLatin1String("16:9"))
        return AspectMode::Ratio16x9;
    if (value == QLatin1String("4:3"))
        return AspectMode::Ratio4x3;
    return AspectMode::Fit;
}

void PlayerController::setAspectMode(AspectMode mode)
{
    if (mode == m_aspectMode)
        return;
    m_aspectMode = mode;
    emit stateChanged();
}

void PlayerController::setRate(double rate)
{
    // Zero, negative and NaN rates are ignored.
    if (!(rate > 0))
        return;
    m_rate = rate;
    if (m_engine)
        m_engine->setSpeed(rate);
    emit stateChanged();
}

QString PlayerController::rateLabel() const
{
    // Up to three significant digits with at least one decimal: 2 gives "2.0x", 1.5 gives "1.5x",
    // 1.25 gives "1.25x".
    QString text = QString::number(m_rate, 'g', 3);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text + u'x';
}

QString PlayerController::trackLabel(const QString &title, const QString &lang, const QString &id,
                                     bool isSubtitle)
{
    QStringList parts;
    if (!title.isEmpty())
        parts << title;
    if (!lang.isEmpty())
        parts << lang.toUpper();
    // Title and language joined: "English", "en" give "English · EN"; with neither, a translated
    // fallback followed by the id, e.g. "(3)".
    if (!parts.isEmpty())
        return parts.join(QStringLiteral(" \u00b7 "));
    const QString base =
        L10n::instance()->tr(isSubtitle ? QStringLiteral("subtitles") : QStringLiteral("default_track"));
    return base + QStringLiteral(" (") + id + u')';
}

static QVariantList tracksOf(const media::MpvEngine *engine, const QString &type, bool isSubtitle)
{
    QVariantList out;
    if (!engine)
        return out;
    for (const media::MpvTrack &t : engine->tracks()) {
        // The type matches mpv's names, "audio" or "sub".
        if (t.type != type)
            continue;
        const QString id = QString::number(t.id);
        out.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("label"), PlayerController::trackLabel(t.title, t.lang, id, isSubtitle)}});
    }
    return out;
}

QVariantList PlayerController::audioTracks() const
{
    return tracksOf(m_engine.get(), QStringLiteral("audio"), false);
}

QVariantList PlayerController::subtitleTracks() const
{
    return tracksOf(m_engine.get(), QStringLiteral("sub"), true);
}

static QString selectedId(const media::MpvEngine *engine, std::optional<qint64> id)
{
    // "auto" when there is no engine or no tracks yet; "no" when no track of that type is
    // selected.
    if (!engine || engine->tracks().isEmpty())
        return QStringLiteral("auto");
    return id ? QString::number(*id) : QStringLiteral("no");
}

QString PlayerController::selectedAudioId() const
{
    return selectedId(m_engine.get(), m_engine ? m_engine->audioTrack() : std::nullopt);
}

QString PlayerController::selectedSubtitleId() const
{
    return selectedId(m_engine.get(), m_engine ? m_engine->subtitleTrack() : std::nullopt);
}

static qint64 trackIdFrom(const QString &id)
{
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    // Anything not a positive number, such as "no" or "auto", becomes -1.
    return ok && value > 0 ? value : -1;
}

void PlayerController::selectAudioTrack(const QString &id)
{
    if (m_engine)
        m_engine->setAudioTrack(trackIdFrom(id));
}

void PlayerController::selectSubtitleTrack(const QString &id)
{
    if (m_engine)
        m_engine->setSubtitleTrack(trackIdFrom(id));
}

// ---- keys ----

bool PlayerController::requestBack()
{
    // True lets the page close: with the panel shut and the HUD hidden or an error shown;
    // otherwise it closes the panel or hides the HUD and returns false.
    if (!m_channelPanelOpen && (!m_hudVisible || m_error))
        return true;
    if (m_channelPanelOpen) {
        closeChannelPanel();
    } else if (m_hudVisible) {
        m_hudVisible = false;
        cancelHudTimer();
    }
    return false;
}

bool PlayerController::handleRemoteKey(int key, int modifiers, bool autoRepeat, bool pageHasFocus)
{
    Q_UNUSED(modifiers)
    if (autoRepeat || m_closed)
        return false;
    const int n = channelCount();
    const bool live = isLive();
    // Channel keys act only on live streams with more than one channel, so n is never 0 in next or
    // prev.
    const bool channelKeys = live && n > 1;
    const bool isArrow =
        key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    const bool isSelect = key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
    // Wraps around: with 5 channels, next from 4 is 0 and prev from 0 is 4.
    auto next = [&] { return ((m_channelIndex + 1) % n + n) % n; };
    auto prev = [&] { return ((m_channelIndex + n - 1) % n + n) % n; };

    switch (key) {
    // Media keys work in every state, even locked or with the panel open.
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_Space:
        togglePlayPause();
        showHud();
        scheduleHudAutoHide();
        return true;
    case Qt::Key_MediaPlay:
        if (m_engine)
            m_engine->setPaused(false);
        showHud();
        scheduleHudAutoHide();
        return true;
    case Qt::Key_MediaPause:
        if (m_engine)
            m_engine->setPaused(true);
        showHud();
        cancelHudTimer();
        return true;
    case Qt::Key_ChannelUp:
        if (channelKeys) {
            switchToChannel(next());
            showHud();
            return true;
        }
        break;
    case Qt::Key_ChannelDown:
        if (channelKeys) {
            switchToChannel(prev());
            showHud();
            return true;
        }
        break;
    case Qt::Key_Escape:
    case Qt::Key_Back:
        if (m_channelPanelOpen) {
            closeChannelPanel();
            return true;
        }
        // Back with the HUD hidden or the screen locked is left to the page.
        if (!m_hudVisible || m_locked)
            return false;
        m_hudVisible = false;
        cancelHudTimer();
        return true;
    default:
        break;
    }

    // With the panel open other keys go to it; only the hide timer restarts.
    if (m_channelPanelOpen) {
        scheduleHudAutoHide();
        return false;
    }
    if (m_hudVisible) {
        // With the HUD up and the page itself focused, arrows or select move focus to Unlock,
        // Retry or Play/Pause, in that order of priority.
        if ((isArrow || isSelect) && pageHasFocus) {
            scheduleHudAutoHide();
            requestFocus(m_locked  ? FocusTarget::Unlock
                         : m_error ? FocusTarget::Retry
                                   : FocusTarget::PlayPause);
            return true;
        }
        scheduleHudAutoHide();
        return false;
    }
    // HUD hidden.
    if (isSelect) {
        // With the HUD hidden, select toggles pause only for unlocked films, then shows the HUD.
        if (!live && !m_locked)
            togglePlayPause();
        showHud();
        requestFocus(m_locked ? FocusTarget::Unlock : FocusTarget::PlayPause);
        scheduleHudAutoHide();
        return true;
    }
    // Locked: every other key is swallowed.
    if (m_locked)
        return true;
    if (!live) {
        switch (key) {
        // Films: right and left seek 10 s; up and down only show the HUD.
        case Qt::Key_Right:
            seekRelative(10);
            showHud();
            return true;
        case Qt::Key_Left:
            seekRelative(-10);
            showHud();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            showHud();
            scheduleHudAutoHide();
            return true;
        default:
            return false;
        }
    }
    // Live: up goes to the next channel and down to the previous one.
    if (channelKeys && key == Qt::Key_Up) {
        switchToChannel(next());
        showHud();
        return true;
    }
    if (channelKeys && key == Qt::Key_Down) {
        switchToChannel(prev());
        showHud();
        return true;
    }
    // Left opens the channel panel directly, whenever there is at least one channel.
    if (key == Qt::Key_Left && n > 0) {
        m_hudTimer.stop();
        m_channelPanelOpen = true;
        emit stateChanged();
        return true;
    }
    return false;
}

} // namespace orvane
