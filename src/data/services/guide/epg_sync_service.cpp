/*
 * Downloads a source's XMLTV guide and parses it while the download is still running.
 * fetchAndParse streams the response on the caller's event loop into a GuideFeed, a shared,
 * mutex-guarded queue that parseFed drains on a QtConcurrent worker; the feed's flags carry end,
 * cancellation and parse failure between the two threads. sync builds and checks the guide
 * address, awaits the parsed rows, masks the password in any error text and hands non-empty rows
 * to the database.
 */
#include "epg_sync_service.h"

#include "app_database.h"
#include "app_error.h"
#include "http_client.h"
#include "source_validator.h"
#include "xmltv_parser.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace orvane {

namespace {

// Carries the downloaded bytes from the UI thread to the parse worker, at most kMaxQueuedBytes ahead of
// it: past that the download waits (and the reply's bounded buffer holds the server back).
class GuideFeed
{
  public:
    // 8 << 20 is 8,388,608 bytes of queued chunks before hasRoom reports false.
    static constexpr qint64 kMaxQueuedBytes = qint64(8) << 20;

    // UI thread. False once the worker has stopped (the parse failed or was cancelled).
    bool push(QByteArrayView chunk)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return false;
        // The view is only valid during the sink call, so its bytes are copied into a QByteArray
        // the queue owns.
        m_chunks.emplace_back(chunk.data(), chunk.size());
        m_queued += chunk.size();
        m_wake.notify_one();
        return true;
    }
    bool hasRoom() const
    {
        std::lock_guard lock(m_mutex);
        // A stopped worker reads nothing more, so room is reported to keep the throttle from
        // waiting forever.
        return m_stopped || m_queued < kMaxQueuedBytes;
    }
    // No more bytes follow.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_wake.notify_one();
    }
    // The worker stops without a result.
    void cancel()
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_closed = true;
        m_wake.notify_one();
    }

    // Worker thread. The next chunk; nullopt at the end, on cancellation and on application quit.
    std::optional<QByteArray> pop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Checked before the queue, so cancellation discards chunks not yet parsed.
            if (m_cancelled || HttpClient::isShutDown())
                return std::nullopt;
            if (!m_chunks.empty()) {
                QByteArray chunk = std::move(m_chunks.front());
                m_chunks.pop_front();
                m_queued -= chunk.size();
                return chunk;
            }
            // A closed feed ends only once the queue is empty, so every pushed byte is parsed.
            if (m_closed)
                return std::nullopt;
            // The quit flag is not signalled here: look at it now and then.
            m_wake.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    bool cancelled() const
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled || HttpClient::isShutDown();
    }
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        // Frees the queued memory at once; later pushes are refused and return false through the
        // sink.
        m_chunks.clear();
        m_queued = 0;
    }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_chunks;
    qint64 m_queued = 0;
    bool m_closed = false;
    bool m_cancelled = false;
    bool m_stopped = false;
};

// Worker side. It feeds each chunk to an XmltvParser in arrival order and returns the rows. It
// throws AppError when a chunk cannot be parsed, when the download was cancelled or the
// application quit, or when finish rejects the document.
GuideRows parseFed(std::shared_ptr<GuideFeed> feed, QString sourceId, qint64 nowMs)
{
    XmltvParser parser(sourceId, nowMs);
    while (std::optional<QByteArray> chunk = feed->pop()) {
        if (!parser.feed(*chunk)) {
            // Stopped before throwing, so the UI thread's next push fails and its throttle stops
            // waiting.
            feed->stop();
            throw AppError(parser.errorString());
        }
    }
    feed->stop();
    // pop also returns nullopt on cancellation or quit, so leaving the loop alone does not mean
    // the body was complete.
    if (feed->cancelled())
        throw AppError(QStringLiteral("Guide download cancelled"));
    if (!parser.finish())
        throw AppError(parser.errorString());
    return parser.takeRows();
}

// Downloads on the caller's event loop while the worker parses what has arrived. Any status other than
// 200, or an empty body, keeps the stored guide without failing: no rows.
QCoro::Task<GuideRows> fetchAndParse(QUrl url, QString sourceId, qint64 nowMs)
{
    auto feed = std::make_shared<GuideFeed>();
    // The worker starts before the download so that parsing overlaps it; the feed is shared
    // because both threads hold it.
    QFuture<GuideRows> parsed = QtConcurrent::run(parseFed, feed, sourceId, nowMs);
    qint64 received = 0;
    try {
        HttpOptions options;
        options.timeout = netTimings().guideTimeout;
        options.maxBytes = netTimings().guideMaxBytes;
        // received lives in this coroutine's frame, which stays alive while the download is
        // awaited.
        HttpClient::ChunkSink sink = [feed, &received](QByteArrayView chunk) {
            received += chunk.size();
            return feed->push(chunk);
        };
        // Polls every 2 ms until the worker has drained the queue below kMaxQueuedBytes.
        HttpClient::Throttle throttle = [feed]() -> QCoro::Task<void> {
            while (!feed->hasRoom())
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        };
        QCoro::Task<void> download =
            HttpClient::getStreamed(std::move(url), std::move(options), std::move(sink), std::move(throttle));
        co_await std::move(download);
    } catch (const HttpStatusError &) {
        // Cancelling wakes the worker, which then throws; the empty result makes sync return 0 and
        // keep the stored guide.
        feed->cancel();
        co_return GuideRows{};
    } catch (...) {
        // Without cancel the worker would keep waiting on a feed that never closes.
        feed->cancel();
        throw;
    }
    // An empty body is treated like a missing guide, not a malformed document.
    if (received == 0) {
        feed->cancel();
        co_return GuideRows{};
    }
    feed->close();
    co_return co_await parsed;
}

// Masks the password as typed and form-encoded, since the Xtream guide address carries it encoded
// in its query.
QString withoutSecret(QString text, const MediaSource &source)
{
    const QString password = source.password.value_or(QString());
    if (!password.isEmpty()) {
        text.replace(password, u"***"_qs);
        text.replace(HttpClient::formEncode(password), u"***"_qs);
    }
    return text;
}

} // namespace

std::optional<QUrl> EpgSyncService::_guideUrlFor(const MediaSource &source)
{
    switch (source.type) {
    case SourceType::xtream: {
        const QString server = SourceValidator::normalizeServerUrl(source.serverUrl.value_or(QString()));
        const QByteArray address =
            server.toUtf8() +
            "/xmltv.php?username=" + HttpClient::formEncode(source.username.value_or(QString())).toLatin1() +
            "&password=" + HttpClient::formEncode(source.password.value_or(QString())).toLatin1();
        // With StrictMode a malformed address yields an invalid QUrl, which sync rejects as
        // "Invalid guide address".
        return QUrl::fromEncoded(address, QUrl::StrictMode);
    }
    case SourceType::m3uUrl:
    case SourceType::m3uFile: {
        const QString address = source.epgUrl.value_or(QString()).trimmed();
        if (address.isEmpty())
            return std::nullopt;
        return parseUserAddress(address);
    }
    case SourceType::videoUrl:
    case SourceType::localVideo:
        break;
    }
    return std::nullopt;
}

QList<EpgProgram> EpgSyncService::_parseXmltv(const QString &sourceId, const QByteArray &bytes, qint64 nowMs)
{
    XmltvParser parser(sourceId, nowMs);
    if (!parser.feed(bytes) || !parser.finish())
        throw AppError(parser.errorString());
    return parser.takePrograms();
}

std::optional<qint64> EpgSyncService::_parseXmltvTime(const QString &text)
{
    return XmltvParser::parseTime(QStringView(text));
}

QCoro::Task<int> EpgSyncService::sync(MediaSource source, AppDatabase &database)
{
    // No guide address: nothing is requested and nothing is replaced.
    const std::optional<QUrl> url = _guideUrlFor(source);
    if (!url)
        co_return 0;
    if (!url->isValid())
        throw AppError(QStringLiteral("Invalid guide address"));
    if (!HttpClient::isAllowedUrl(*url))
        throw AppError(QStringLiteral("Unsupported guide address: only http and https can be requested"));

    // One timestamp serves the whole run, so every programme is judged against the same now.
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    // Awaited tasks and futures are named: g++ 12 destroys some temporaries of a co_await expression twice.
    QCoro::Task<GuideRows> work = fetchAndParse(*url, source.id, nowMs);
    GuideRows rows;
    try {
        rows = co_await std::move(work);
    } catch (const AppError &error) {
        // Error text may quote the request address, and with it the Xtream password.
        throw AppError(withoutSecret(error.message(), source));
    } catch (const std::exception &error) {
        throw AppError(withoutSecret(QString::fromUtf8(error.what()), source));
    }
    // Skipping replaceEpg when there are no rows keeps the programmes already stored.
    if (rows.isEmpty())
        co_return 0;
    const int count = int(rows.size());
    QFuture<void> write = database.replaceEpg(source.id, std::move(rows));
    co_await write;
    co_return count;
}

} // namespace orvane
