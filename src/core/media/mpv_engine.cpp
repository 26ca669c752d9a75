#include "mpv_engine.h"

#include "app_error.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <mpv/client.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::media {

Q_LOGGING_CATEGORY(lcMpv, "orvane.media")

namespace {

bool isSchemeChar(QChar c, bool first)
{
    const char16_t u = c.unicode();
    const bool alpha = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (first)
        return alpha;
    return alpha || (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.';
}

// Length of a "scheme:" prefix at pos, or 0.
qsizetype schemeLength(const QString &text, qsizetype pos)
{
    qsizetype i = pos;
    if (i >= text.size() || !isSchemeChar(text[i], true))
        return 0;
    while (i < text.size() && isSchemeChar(text[i], false))
        ++i;
    return (i < text.size() && text[i] == u':') ? i - pos + 1 : 0;
}

// Owns the strings a mpv_node map points into while the command runs.
struct NodeMap
{
    std::vector<QByteArray> keys;
    std::vector<QByteArray> values;
    std::vector<mpv_node> nodes;
    std::vector<char *> keyPointers;
    mpv_node_list list{};

    explicit NodeMap(const QList<QPair<QByteArray, QByteArray>> &pairs)
    {
        keys.reserve(pairs.size());
        values.reserve(pairs.size());
        for (const auto &[k, v] : pairs) {
            keys.push_back(k);
            values.push_back(v);
        }
        for (std::size_t i = 0; i < keys.size(); ++i) {
            mpv_node n{};
            n.format = MPV_FORMAT_STRING;
            n.u.string = values[i].data();
            nodes.push_back(n);
            keyPointers.push_back(keys[i].data());
        }
        list.num = static_cast<int>(nodes.size());
        list.values = nodes.data();
        list.keys = keyPointers.data();
    }
};

const mpv_node *mapValue(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP || !map.u.list)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i)
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    return nullptr;
}

QString nodeString(const mpv_node *n)
{
    return n && n->format == MPV_FORMAT_STRING ? QString::fromUtf8(n->u.string) : QString();
}

bool nodeFlag(const mpv_node *n)
{
    return n && n->format == MPV_FORMAT_FLAG && n->u.flag != 0;
}

std::optional<double> nodeDouble(const mpv_node *n)
{
    if (n && n->format == MPV_FORMAT_DOUBLE)
        return n->u.double_;
    if (n && n->format == MPV_FORMAT_INT64)
        return static_cast<double>(n->u.int64);
    return std::nullopt;
}

// aid/sid arrive as an id, as false or as "no"/"auto".
std::optional<qint64> nodeTrackId(const mpv_node *n)
{
    if (n && n->format == MPV_FORMAT_INT64)
        return n->u.int64;
    return std::nullopt;
}

// Stops released cores on threads of their own. The state outlives the registry: a core still stopping
// when the process ends keeps it alive instead of touching a destroyed one.
class CoreReaper
{
  public:
    static CoreReaper &instance()
    {
        static CoreReaper reaper;
        return reaper;
    }

    void stop(mpv_handle *handle)
    {
        {
            const std::lock_guard lock(m_state->mutex);
            ++m_state->running;
        }
        std::thread([state = m_state, handle] {
            mpv_terminate_destroy(handle);
            const std::lock_guard lock(state->mutex);
            --state->running;
            state->idle.notify_all();
        }).detach();
    }

    bool waitIdle(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->idle.wait_for(lock, timeout, [this] { return m_state->running == 0; });
    }

    // At exit: a core still stopping must not meet the libraries' own teardown.
    ~CoreReaper() { waitIdle(std::chrono::milliseconds(1000)); }

  private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace

bool MpvEngine::waitForStoppedCores(int timeoutMs)
{
    return CoreReaper::instance().waitIdle(std::chrono::milliseconds(timeoutMs));
}

MpvEngine::MpvEngine(const QList<QPair<QString, QString>> &options, QObject *parent) : QObject(parent)
{
    // libav's log lines (the causes of network failures) go to the first core alive only: a core of the
    // page before that is still stopping would keep them. It stops in milliseconds unless the network
    // holds it.
    CoreReaper::instance().waitIdle(std::chrono::milliseconds(1000));
    mpv_handle *h = mpv_create();
    if (!h) {
        qCWarning(lcMpv) << "mpv_create failed";
        return;
    }
    // No scripts, no user configuration and no youtube-dl hook (it runs on every failure).
    QList<QPair<QString, QString>> all = {{QStringLiteral("ytdl"), QStringLiteral("no")},
                                          {QStringLiteral("load-scripts"), QStringLiteral("no")},
                                          {QStringLiteral("config"), QStringLiteral("no")},
                                          {QStringLiteral("terminal"), QStringLiteral("no")},
                                          {QStringLiteral("idle"), QStringLiteral("yes")},
                                          // Without a sound device libmpv plays on but ends every file
                                          // with "audio output initialization failed" instead of its end.
                                          {QStringLiteral("audio-fallback-to-null"), QStringLiteral("yes")}};
    all += options;
    for (const auto &[name, value] : all) {
        const int rc = mpv_set_option_string(h, name.toUtf8().constData(), value.toUtf8().constData());
        if (rc < 0)
            qCWarning(lcMpv) << "option" << name << "refused:" << mpv_error_string(rc);
    }
    if (mpv_initialize(h) < 0) {
        qCWarning(lcMpv) << "mpv_initialize failed";
        CoreReaper::instance().stop(h);
        return;
    }
    m_handle = h;
    // The last holder may be the GUI thread or the render thread: neither waits for the core to stop.
    CoreReaper::instance(); // made before the first core stops, so it outlives it at exit
    m_shared =
        std::shared_ptr<mpv_handle>(h, [](mpv_handle *handle) { CoreReaper::instance().stop(handle); });
    mpv_request_log_messages(h, "warn");
    const std::pair<Observed, const char *> observed[] = {{PauseProp, "pause"},
                                                          {PausedForCacheProp, "paused-for-cache"},
                                                          {CoreIdleProp, "core-idle"},
                                                          {TimePosProp, "time-pos"},
                                                          {DurationProp, "duration"},
                                                          {SeekableProp, "seekable"},
                                                          {TrackListProp, "track-list"},
                                                          {AidProp, "aid"},
                                                          {SidProp, "sid"},
                                                          {SpeedProp, "speed"},
                                                          {VideoWidthProp, "dwidth"},
                                                          {VideoHeightProp, "dheight"}};
    for (const auto &[id, name] : observed)
        mpv_observe_property(h, id, name, MPV_FORMAT_NODE);
    mpv_set_wakeup_callback(h, &MpvEngine::onWakeup, this);
}

MpvEngine::~MpvEngine()
{
    if (!m_handle)
        return;
    // Returns only once no callback runs, so none can reach a destroyed object.
    mpv_set_wakeup_callback(m_handle, nullptr, nullptr);
    // Writes still in flight end as failed; their tasks see the engine gone.
    const auto waiters = std::exchange(m_waiters, {});
    for (const Waiter &waiter : waiters) {
        *waiter.result = MPV_ERROR_UNINITIALIZED;
        waiter.handle.resume();
    }
    // A video item may still hold the handle for its render context: stop playing now, the handle goes
    // with its last holder.
    if (m_shared.use_count() > 1) {
        const char *stop[] = {"stop", nullptr};
        mpv_command_async(m_handle, 0, stop);
    }
    m_handle = nullptr;
    m_shared.reset();
}

void MpvEngine::onWakeup(void *self)
{
    // An mpv thread: only queue, and only once until the drain runs (time-pos changes every frame).
    auto *engine = static_cast<MpvEngine *>(self);
    if (!engine->m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(engine, &MpvEngine::drain, Qt::QueuedConnection);
}

void MpvEngine::drain()
{
    m_drainQueued.store(false);
    QPointer<MpvEngine> guard(this);
    while (guard && m_handle) {
        const mpv_event *event = mpv_wait_event(m_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event); // a slot may delete us: the guard ends the loop
    }
    if (guard)
        flushPendingEnd();
}

void MpvEngine::flushPendingEnd()
{
    if (!m_pendingEnd)
        return;
    const auto [reason, error] = *m_pendingEnd;
    m_pendingEnd.reset();
    m_lastError = !m_lastLogError.isEmpty() ? m_lastLogError : QString::fromUtf8(mpv_error_string(error));
    Q_EMIT endFile(reason, error);
}

bool MpvEngine::isCurrentEntry(qint64 entryId) const
{
    // libmpv answers a loadfile before the new file starts: a file event before the answer is the old one's.
    if (m_openRequestId != 0)
        return false;
    return m_entryId < 0 || (entryId >= m_entryId && entryId <= m_lastEntryId);
}

void MpvEngine::handleEvent(const mpv_event &event)
{
    // Keep the order of file events around a failed file whose cause is still to come.
    if (event.event_id == MPV_EVENT_START_FILE || event.event_id == MPV_EVENT_FILE_LOADED ||
        event.event_id == MPV_EVENT_END_FILE) {
        QPointer<MpvEngine> guard(this);
        flushPendingEnd();
        if (!guard)
            return;
    }
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *prop = static_cast<const mpv_event_property *>(event.data);
        const mpv_node *node =
            prop->format == MPV_FORMAT_NODE ? static_cast<const mpv_node *>(prop->data) : nullptr;
        handleProperty(event.reply_userdata, node);
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *msg = static_cast<const mpv_event_log_message *>(event.data);
        handleLog(QString::fromUtf8(msg->prefix), QString::fromUtf8(msg->level),
                  QString::fromUtf8(msg->text).trimmed());
        break;
    }
    case MPV_EVENT_START_FILE:
        if (!isCurrentEntry(static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id))
            break;
        m_lastLogError.clear();
        Q_EMIT fileStarted();
        break;
    case MPV_EVENT_FILE_LOADED:
        m_lastError.clear();
        Q_EMIT fileLoaded();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        Q_EMIT playbackRestarted();
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (!isCurrentEntry(end->playlist_entry_id))
            break;
        if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
            // A playlist answer: its entries play in its place and are this open's files.
            if (m_entryId >= 0 && end->playlist_insert_num_entries > 0) {
                m_entryId = end->playlist_insert_id;
                m_lastEntryId = end->playlist_insert_id + end->playlist_insert_num_entries - 1;
            }
            break;
        }
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            // libmpv hands out log messages only after all queued events: the cause comes later.
            m_pendingEnd = std::make_pair(static_cast<int>(end->reason), end->error);
            break;
        }
        Q_EMIT endFile(static_cast<int>(end->reason), end->error);
        break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (event.error < 0)
            qCWarning(lcMpv) << "property write failed:" << mpv_error_string(event.error);
        resumeWaiter(event.reply_userdata, event.error);
        break;
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata != 0 && event.reply_userdata == m_openRequestId) {
            handleOpenReply(event);
            break;
        }
        if (event.error < 0)
            qCWarning(lcMpv) << "command failed:" << mpv_error_string(event.error);
        break;
    default:
        break;
    }
}

void MpvEngine::handleProperty(quint64 id, const mpv_node *value)
{
    // A property without a value (before a file is loaded) is "unknown".
    switch (static_cast<Observed>(id)) {
    case PauseProp:
        if (const bool v = nodeFlag(value); v != m_paused) {
            m_paused = v;
            Q_EMIT pausedChanged();
        }
        break;
    case PausedForCacheProp:
    case CoreIdleProp: {
        bool &target = id == PausedForCacheProp ? m_pausedForCache : m_coreIdle;
        const bool v = value ? nodeFlag(value) : id == CoreIdleProp;
        if (v != target) {
            target = v;
            Q_EMIT bufferingChanged();
        }
        break;
    }
    case TimePosProp:
        m_timePos = nodeDouble(value);
        Q_EMIT timePosChanged();
        break;
    case DurationProp: {
        // Live streams grow their duration with the cache every few milliseconds.
        m_duration = nodeDouble(value);
        const bool availabilityChanged = m_duration.has_value() != m_emittedDuration.has_value();
        if (availabilityChanged || (m_duration && std::abs(*m_duration - *m_emittedDuration) >= 1.0)) {
            m_emittedDuration = m_duration;
            Q_EMIT durationChanged();
        }
        break;
    }
    case SeekableProp:
        if (const bool v = nodeFlag(value); v != m_seekable) {
            m_seekable = v;
            Q_EMIT seekableChanged();
        }
        break;
    case TrackListProp: {
        QList<MpvTrack> tracks;
        if (value && value->format == MPV_FORMAT_NODE_ARRAY && value->u.list) {
            for (int i = 0; i < value->u.list->num; ++i) {
                const mpv_node &t = value->u.list->values[i];
                MpvTrack track;
                const mpv_node *idNode = mapValue(t, "id");
                track.id = idNode && idNode->format == MPV_FORMAT_INT64 ? idNode->u.int64 : 0;
                track.type = nodeString(mapValue(t, "type"));
                track.lang = nodeString(mapValue(t, "lang"));
                track.title = nodeString(mapValue(t, "title"));
                track.codec = nodeString(mapValue(t, "codec"));
                track.selected = nodeFlag(mapValue(t, "selected"));
                track.isDefault = nodeFlag(mapValue(t, "default"));
                track.external = nodeFlag(mapValue(t, "external"));
                tracks.append(track);
            }
        }
        m_tracks = tracks;
        Q_EMIT tracksChanged();
        break;
    }
    case AidProp:
    case SidProp: {
        auto &target = id == AidProp ? m_aid : m_sid;
        if (const auto v = nodeTrackId(value); v != target) {
            target = v;
            Q_EMIT selectedTracksChanged();
        }
        break;
    }
    case VideoWidthProp:
    case VideoHeightProp: {
        const auto v = nodeDouble(value);
        QSize size = m_videoSize;
        (id == VideoWidthProp ? size.rwidth() : size.rheight()) = v ? static_cast<int>(*v) : 0;
        if (size != m_videoSize) {
            m_videoSize = size;
            Q_EMIT videoSizeChanged();
        }
        break;
    }
    case SpeedProp:
        if (const auto v = nodeDouble(value); v && *v != m_speed) {
            m_speed = *v;
            Q_EMIT speedChanged();
        }
        break;
    default:
        break;
    }
}

void MpvEngine::handleLog(const QString &prefix, const QString &level, const QString &text)
{
    if (level != QLatin1String("error") && level != QLatin1String("fatal") && level != QLatin1String("warn"))
        return;
    // The audio outputs tried in turn complain when there is no sound device; that never fails a file.
    if (prefix == QLatin1String("ao") || prefix.startsWith(QLatin1String("ao/")))
        return;
    // Stored redacted and never logged: these lines carry the stream address. The first line of a
    // failing file names the cause; "Failed to open <address>" follows it.
    if (m_lastLogError.isEmpty())
        m_lastLogError = redactCurrent(prefix + QStringLiteral(": ") + text);
}

QString MpvEngine::redactCurrent(const QString &text) const
{
    QString out = redactAddresses(text);
    // The address can also appear without its scheme (a path holding user and password).
    if (!m_currentUrl.isEmpty()) {
        const QUrl url(m_currentUrl);
        for (const QString &piece : {url.path(), url.path(QUrl::FullyEncoded), url.userInfo(), url.query()})
            if (piece.size() > 1)
                out.replace(piece, QStringLiteral("<address>"));
    }
    return out;
}

QString MpvEngine::redactAddresses(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const bool boundary = i == 0 || !isSchemeChar(text[i - 1], false);
        const qsizetype len = boundary ? schemeLength(text, i) : 0;
        if (len > 0 && text.mid(i + len, 2) == QLatin1String("//")) {
            qsizetype end = i + len + 2;
            while (end < text.size() && !text[end].isSpace() && text[end] != u'\'' && text[end] != u'"')
                ++end;
            out += QStringLiteral("<address>");
            i = end;
            continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}

bool MpvEngine::isAllowedStreamUrl(const QString &url, bool userPickedFile)
{
    if (url.isEmpty() || url.contains(QChar(0)) || url.contains(u'\r') || url.contains(u'\n'))
        return false;
    const qsizetype len = schemeLength(url, 0);
    if (len > 0 && url.mid(len, 2) == QLatin1String("//")) {
        const QString scheme = url.left(len - 1).toLower();
        // Protocols that only reach the network (IPTV multicast is "udp://@239.0.0.1:1234").
        static const QStringList allowed = {
            QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtmp"), QStringLiteral("rtmps"),
            QStringLiteral("rtmpt"), QStringLiteral("rtmpe"), QStringLiteral("rtsp"), QStringLiteral("rtsps"),
            QStringLiteral("rtp"),   QStringLiteral("udp"),   QStringLiteral("srt"),  QStringLiteral("mms"),
            QStringLiteral("mmsh"),  QStringLiteral("mmst")};
        if (!allowed.contains(scheme))
            return false;
        const QUrl parsed(url, QUrl::StrictMode);
        return parsed.isValid() && !parsed.host().isEmpty();
    }
    // A local file: only one the user picked, by absolute path (a Windows drive letter looks like a
    // one-letter scheme, so that case is left to the path check).
    if (!userPickedFile || (len > 2))
        return false;
    const QFileInfo info(url);
    return QDir::isAbsolutePath(url) && info.exists() && info.isFile();
}

void MpvEngine::open(const QString &url, const QString &userAgent, bool userPickedFile)
{
    if (!isAllowedStreamUrl(url, userPickedFile))
        throw AppError(QStringLiteral("Refused stream address"));
    if (!m_handle)
        throw AppError(QStringLiteral("Player unavailable"));
    if (userAgent.contains(u'\r') || userAgent.contains(u'\n') || userAgent.contains(QChar(0)))
        throw AppError(QStringLiteral("Refused user agent"));

    m_currentUrl = url;
    m_lastError.clear();
    m_lastLogError.clear();

    // The User-Agent is an HTTP header: other schemes are opened without one.
    const bool isHttp = url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                        url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    QList<QPair<QByteArray, QByteArray>> opts;
    if (isHttp && !userAgent.isEmpty())
        opts.append({"user-agent", userAgent.toUtf8()});
    NodeMap options(opts);
    const QList<QPair<QByteArray, QByteArray>> args = {
        {"name", "loadfile"}, {"url", url.toUtf8()}, {"flags", "replace"}};
    NodeMap command(args);
    // "options" is a map, not a string: append it by hand.
    mpv_node optionsNode{};
    optionsNode.format = MPV_FORMAT_NODE_MAP;
    optionsNode.u.list = &options.list;
    command.nodes.push_back(optionsNode);
    QByteArray optionsKey("options");
    command.keyPointers.push_back(optionsKey.data());
    command.list.num = static_cast<int>(command.nodes.size());
    command.list.values = command.nodes.data();
    command.list.keys = command.keyPointers.data();

    mpv_node root{};
    root.format = MPV_FORMAT_NODE_MAP;
    root.u.list = &command.list;
    // Asynchronous: the synchronous call waits for the core, which may be busy with a slow stream. Until
    // the reply names the new entry, no file event can be told apart from the replaced file's.
    const quint64 requestId = m_nextRequestId++;
    const int rc = mpv_command_node_async(m_handle, requestId, &root); // copies the node
    if (rc < 0)
        throw AppError(
            QStringLiteral("Player refused the stream: %1").arg(QString::fromUtf8(mpv_error_string(rc))));
    m_openRequestId = requestId;
    m_entryId = m_lastEntryId = -1;
}

void MpvEngine::handleOpenReply(const mpv_event &event)
{
    m_openRequestId = 0;
    if (event.error < 0) {
        m_lastError = QStringLiteral("Player refused the stream: %1")
                          .arg(QString::fromUtf8(mpv_error_string(event.error)));
        Q_EMIT openFailed();
        return;
    }
    const auto *reply = static_cast<const mpv_event_command *>(event.data);
    if (const mpv_node *id = reply ? mapValue(reply->result, "playlist_entry_id") : nullptr;
        id && id->format == MPV_FORMAT_INT64)
        m_entryId = m_lastEntryId = id->u.int64;
}

void MpvEngine::commandAsync(const QList<QString> &args)
{
    if (!m_handle)
        return;
    std::vector<QByteArray> storage;
    storage.reserve(args.size());
    for (const QString &a : args)
        storage.push_back(a.toUtf8());
    std::vector<mpv_node> nodes(storage.size());
    for (std::size_t i = 0; i < storage.size(); ++i) {
        nodes[i].format = MPV_FORMAT_STRING;
        nodes[i].u.string = storage[i].data();
    }
    mpv_node_list list{};
    list.num = static_cast<int>(nodes.size());
    list.values = nodes.data();
    mpv_node root{};
    root.format = MPV_FORMAT_NODE_ARRAY;
    root.u.list = &list;
    mpv_command_node_async(m_handle, 0, &root); // copies the node before returning
}

void MpvEngine::stop()
{
    commandAsync({QStringLiteral("stop")});
}

void MpvEngine::setPaused(bool paused)
{
    if (!m_handle)
        return;
    int flag = paused ? 1 : 0;
    mpv_set_property_async(m_handle, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvEngine::seekTo(double seconds)
{
    commandAsync({QStringLiteral("seek"), QString::number(std::max(0.0, seconds), 'f', 3),
                  QStringLiteral("absolute")});
}

void MpvEngine::setSpeed(double speed)
{
    if (!m_handle || !(speed > 0.0))
        return;
    mpv_set_property_async(m_handle, 0, "speed", MPV_FORMAT_DOUBLE, &speed);
}

void MpvEngine::setTrackProperty(const char *name, qint64 id)
{
    if (!m_handle)
        return;
    if (id < 0) {
        const char *no = "no";
        mpv_set_property_async(m_handle, 0, name, MPV_FORMAT_STRING, &no);
        return;
    }
    int64_t value = id;
    mpv_set_property_async(m_handle, 0, name, MPV_FORMAT_INT64, &value);
}

void MpvEngine::setAudioTrack(qint64 id)
{
    setTrackProperty("aid", id);
}

void MpvEngine::setSubtitleTrack(qint64 id)
{
    setTrackProperty("sid", id);
}

QCoro::Task<int> MpvEngine::setProperty(QString name, QString value)
{
    if (!m_handle)
        co_return MPV_ERROR_UNINITIALIZED;
    const quint64 requestId = m_nextRequestId++;
    const QByteArray utf8 = value.toUtf8();
    const char *data = utf8.constData();
    const int rc =
        mpv_set_property_async(m_handle, requestId, name.toUtf8().constData(), MPV_FORMAT_STRING, &data);
    if (rc < 0)
        co_return rc;
    co_return co_await PropertyReply{this, requestId};
}

void MpvEngine::resumeWaiter(quint64 id, int error)
{
    const auto waiter = m_waiters.take(id);
    if (!waiter.handle)
        return; // a write nobody waits for
    *waiter.result = error;
    waiter.handle.resume();
}

} // namespace orvane::media
