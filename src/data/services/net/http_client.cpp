#include "http_client.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QThreadStorage>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <exception>
#include <utility>

namespace orvane {

namespace {

std::atomic<bool> g_shutDown{false};

// The reserve taken from Content-Length for a whole body: a hint only, bounded so a false header costs
// little.
constexpr qint64 kMaxReserveBytes = qint64(256) << 20;
// Bytes handed to the sink at a time.
constexpr qint64 kChunkBytes = qint64(256) << 10;
// Longest stretch the reading loop keeps the event loop before letting it run (input, frames, timers).
constexpr qint64 kTurnBudgetMs = 4;

// Wakes the transfer coroutine when its reply has news (data, finished). The resume is queued, so the
// coroutine never runs inside a reply's signal emission (abort() emits finished synchronously). The queued
// call goes to the reply, which outlives every resume: an object of the coroutine's own frame would be
// destroyed while its event is being delivered.
class ReplyWake
{
  public:
    explicit ReplyWake(QObject *replyObject) : m_reply(replyObject) {}

    void notify()
    {
        if (!m_waiting) {
            m_pending = true;
            return;
        }
        QMetaObject::invokeMethod(
            m_reply, [handle = std::exchange(m_waiting, {})] { handle.resume(); }, Qt::QueuedConnection);
    }

    // Receiver of the connections: disconnects them when the frame ends.
    QObject *context() { return &m_context; }

    struct Awaiter
    {
        ReplyWake *wake;
        bool await_ready() noexcept { return std::exchange(wake->m_pending, false); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { wake->m_waiting = handle; }
        void await_resume() const noexcept {}
    };
    // The next notification (at once when one came since the last wait).
    Awaiter next() { return Awaiter{this}; }

  private:
    QObject *m_reply;
    QObject m_context;
    std::coroutine_handle<> m_waiting;
    bool m_pending = false;
};

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isDelivered(int status, const HttpOptions &options)
{
    return status == 200 || (options.acceptAnySuccess && status >= 200 && status <= 399);
}

QString timeoutText(const HttpOptions &options)
{
    return QStringLiteral("Connection timeout after %1 s").arg(double(options.timeout.count()) / 1000.0);
}

QString idleText(const HttpOptions &options)
{
    return QStringLiteral("No data received for %1 s").arg(double(options.idleTimeout.count()) / 1000.0);
}

// The body length the final answer announces, as the sink will receive it: a decoded body's length is
// unknown in advance.
std::optional<qint64> announcedLength(const QNetworkReply *reply)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return std::nullopt;
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (!known || length < 0)
        return std::nullopt;
    return length;
}

// The network stack pools connections by host and port only and keeps the TLS settings of the request that
// opened one: a request trusting extra roots gets its own manager (one per set of roots, children of the
// thread's manager, so shutDown() reaches their replies), and never shares a connection with the others.
QNetworkAccessManager *managerFor(const HttpOptions &options)
{
    QNetworkAccessManager *main = HttpClient::manager();
    if (options.extraCaCertificates.isEmpty())
        return main;
    QByteArrayList ders;
    for (const QSslCertificate &certificate : options.extraCaCertificates)
        ders.append(certificate.toDer());
    std::sort(ders.begin(), ders.end());
    const QString key = QString::fromLatin1(ders.join('\0').toBase64());
    for (QNetworkAccessManager *child :
         main->findChildren<QNetworkAccessManager *>(Qt::FindDirectChildrenOnly)) {
        if (child->objectName() == key)
            return child;
    }
    auto *own = new QNetworkAccessManager(main);
    own->setObjectName(key);
    own->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return own;
}

// One hop of a transfer: the reply of `url`, read until it finishes.
struct Hop
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QUrl location; // a redirect's target, resolved against the hop's address
    bool timedOut = false;
    bool idle = false;
    bool tooLarge = false;
    bool overBudget = false;
    bool stopped = false;
    bool cancelled = false;
    std::exception_ptr sinkError;
};

QCoro::Task<Hop> runHop(const QUrl &url, const HttpOptions &options, const QDeadlineTimer &deadline,
                        qint64 &received, const HttpClient::ChunkSink &sink,
                        const HttpClient::Throttle &throttle, QByteArray *body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, options.userAgent);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are followed by the transfer itself, which allows https -> http and checks each target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!options.extraCaCertificates.isEmpty())
        request.setSslConfiguration(HttpClient::sslConfiguration(options));

    Hop hop;
    QPointer<QNetworkReply> reply = managerFor(options)->get(request);
    reply->setReadBufferSize(std::max<qint64>(options.readBufferSize, 16 * 1024));
    ReplyWake wake(reply);
    // Restarted by every sign of life from the server.
    QTimer idle;
    idle.setSingleShot(true);
    const bool watchIdle = options.idleTimeout.count() > 0;
    const auto alive = [&idle, watchIdle] {
        if (watchIdle)
            idle.start();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, wake.context(), [&wake, &alive] {
        alive();
        wake.notify();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, wake.context(), alive);
    QObject::connect(reply, &QNetworkReply::finished, wake.context(), [&wake] { wake.notify(); });

    // Fires on the event loop however the data flows: the reply's buffer is bounded, so the loop is never
    // stuck inside one delivery.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&] {
        hop.timedOut = true;
        reply->abort();
    });
    if (!deadline.isForever())
        timer.start(std::max<qint64>(deadline.remainingTime(), 0));
    if (watchIdle) {
        idle.setInterval(options.idleTimeout);
        QObject::connect(&idle, &QTimer::timeout, reply, [&] {
            hop.idle = true;
            reply->abort();
        });
        idle.start();
    }
    bool announced = false;

    bool reserved = false;
    QByteArray chunk;
    QElapsedTimer turn;
    turn.start();
    for (;;) {
        if (hop.timedOut || hop.idle || hop.tooLarge || hop.overBudget || hop.stopped || hop.sinkError)
            break;
        if (deadline.hasExpired()) {
            hop.timedOut = true;
            reply->abort();
            break;
        }
        if (g_shutDown) {
            hop.cancelled = true;
            reply->abort();
            break;
        }
        if (reply->bytesAvailable() > 0) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const bool redirect = isRedirect(status) && reply->hasRawHeader("Location");
            if (redirect || !isDelivered(status, options)) {
                // Bodies of redirects and of refused statuses are never handed on.
                reply->skip(reply->bytesAvailable());
                continue;
            }
            if (throttle) {
                QCoro::Task<void> room = throttle();
                co_await std::move(room);
                // The reply may have been aborted or timed out meanwhile.
                if (hop.timedOut || hop.idle || g_shutDown || reply->bytesAvailable() <= 0)
                    continue;
            }
            if (!announced) {
                announced = true;
                if (options.onAnnouncedLength)
                    options.onAnnouncedLength(announcedLength(reply));
            }
            if (body && !reserved) {
                reserved = true;
                bool known = false;
                const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
                const qint64 cap =
                    options.maxBytes >= 0 ? std::min(options.maxBytes, kMaxReserveBytes) : kMaxReserveBytes;
                if (known && length > 0)
                    body->reserve(qsizetype(std::min(length, cap)));
            }
            chunk.resize(qsizetype(std::min(reply->bytesAvailable(), kChunkBytes)));
            const qint64 read = reply->read(chunk.data(), chunk.size());
            if (read <= 0) {
                // Nothing readable after all: wait for news rather than spin.
                if (reply->isFinished())
                    break;
                co_await wake.next();
                continue;
            }
            received += read;
            alive();
            if (options.maxBytes >= 0 && received > options.maxBytes) {
                hop.tooLarge = true;
                reply->abort();
                break;
            }
            if (options.budget && !options.budget->tryCharge(read)) {
                hop.overBudget = true;
                reply->abort();
                break;
            }
            try {
                if (!sink(QByteArrayView(chunk.constData(), qsizetype(read)))) {
                    hop.stopped = true;
                    reply->abort();
                }
            } catch (...) {
                // Kept until the reply is settled, then rethrown from the transfer's own frame.
                hop.sinkError = std::current_exception();
                reply->abort();
            }
            // A fast server keeps data waiting: hand the event loop back between pieces, so a big download
            // never freezes the window.
            if (turn.elapsed() >= kTurnBudgetMs && reply->bytesAvailable() > 0) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                turn.restart();
            }
            continue;
        }
        if (reply->isFinished())
            break;
        co_await wake.next();
        turn.restart();
    }
    timer.stop();
    idle.stop();

    hop.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    hop.error = reply->error();
    hop.errorText = reply->errorString();
    if (isRedirect(hop.status) && reply->hasRawHeader("Location"))
        hop.location = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location").trimmed()));
    // An empty final body: the length is still announced (before a sink that saw no chunk is judged).
    const bool settled =
        !hop.timedOut && !hop.idle && !hop.tooLarge && !hop.overBudget && !hop.stopped && !hop.sinkError;
    if (!announced && settled && hop.location.isEmpty() && hop.error == QNetworkReply::NoError &&
        isDelivered(hop.status, options) && options.onAnnouncedLength)
        options.onAnnouncedLength(announcedLength(reply));
    if (g_shutDown)
        hop.cancelled = true;
    reply->deleteLater();
    co_return hop;
}

// The whole transfer: hops until a final answer, then the failure if any.
QCoro::Task<void> transfer(QUrl url, HttpOptions options, HttpClient::ChunkSink sink,
                           HttpClient::Throttle throttle, QByteArray *body)
{
    if (!HttpClient::isAllowedUrl(url))
        throw AppError(QStringLiteral("Unsupported address: only http and https can be requested"));
    if (options.httpsOnly && url.scheme().toLower() != u"https")
        throw AppError(QStringLiteral("Unsupported address: only https can be requested"));
    if (g_shutDown)
        throw AppError(QStringLiteral("Download cancelled"));

    const QDeadlineTimer deadline = options.timeout.count() > 0 ? QDeadlineTimer(options.timeout)
                                                                : QDeadlineTimer(QDeadlineTimer::Forever);
    qint64 received = 0;
    for (int hops = 0;; ++hops) {
        QCoro::Task<Hop> running = runHop(url, options, deadline, received, sink, throttle, body);
        const Hop hop = co_await std::move(running);
        if (hop.sinkError)
            std::rethrow_exception(hop.sinkError);
        if (hop.stopped)
            co_return;
        if (hop.timedOut)
            throw AppError(timeoutText(options));
        if (hop.idle)
            throw AppError(idleText(options));
        if (hop.tooLarge)
            throw AppError(QStringLiteral("Response too large"));
        if (hop.overBudget)
            throw DownloadBudgetError(options.budget->limit());
        if (hop.cancelled)
            throw AppError(QStringLiteral("Download cancelled"));
        if (!hop.location.isEmpty()) {
            if (!HttpClient::isAllowedUrl(hop.location))
                throw AppError(QStringLiteral("Unsupported redirect: only http and https can be requested"));
            if (options.httpsOnly && hop.location.scheme().toLower() != u"https")
                throw AppError(QStringLiteral("Unsupported redirect: only https can be requested"));
            if (hops + 1 > HttpClient::kMaxRedirects)
                throw AppError(QStringLiteral("Too many redirects"));
            url = hop.location;
            continue;
        }
        if (hop.status != 0 && !isDelivered(hop.status, options))
            throw HttpStatusError(hop.status);
        if (hop.error != QNetworkReply::NoError)
            throw AppError(hop.errorText);
        if (hop.status == 0)
            throw AppError(QStringLiteral("Server did not respond"));
        co_return;
    }
}

} // namespace

QSslConfiguration HttpClient::sslConfiguration(const HttpOptions &options)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (options.extraCaCertificates.isEmpty())
        return tls;
    // Setting any root turns off the on-demand loading of the system's, so they are listed explicitly.
    QList<QSslCertificate> roots = tls.caCertificates();
    for (const QSslCertificate &root :
         QSslConfiguration::systemCaCertificates() + options.extraCaCertificates) {
        if (!roots.contains(root))
            roots.append(root);
    }
    tls.setCaCertificates(roots);
    return tls;
}

bool HttpClient::isAllowedUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QNetworkAccessManager *HttpClient::manager()
{
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData()) {
        auto *nam = new QNetworkAccessManager;
        nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        managers.setLocalData(nam);
    }
    return managers.localData();
}

void HttpClient::shutDown()
{
    g_shutDown = true;
    // Replies are children of their manager; abort() finishes each one at once.
    for (QNetworkReply *reply : manager()->findChildren<QNetworkReply *>())
        reply->abort();
}

bool HttpClient::isShutDown()
{
    return g_shutDown;
}

QCoro::Task<void> HttpClient::getStreamed(QUrl url, HttpOptions options, ChunkSink sink, Throttle throttle)
{
    // Named: g++ 12 destroys some temporaries of a co_await expression twice.
    QCoro::Task<void> task =
        transfer(std::move(url), std::move(options), std::move(sink), std::move(throttle), nullptr);
    co_await std::move(task);
}

QString HttpClient::formEncode(const QString &text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out += QChar(byte);
        } else if (byte == ' ') {
            out += u'+';
        } else {
            out += u'%';
            out += QChar(kHex[byte >> 4]);
            out += QChar(kHex[byte & 0xF]);
        }
    }
    return out;
}

QCoro::Task<QByteArray> HttpClient::get(QUrl url, HttpOptions options)
{
    QByteArray body;
    // Named: g++ 12 destroys some temporaries of a co_await expression twice.
    ChunkSink sink = [&body](QByteArrayView chunk) {
        // Grown by reserve, which reallocates in place (the system remaps large blocks): append alone
        // copies the whole body into fresh memory at each doubling, which stalls the event loop for
        // seconds once a body reaches hundreds of megabytes.
        const qsizetype needed = body.size() + chunk.size();
        if (needed > body.capacity())
            body.reserve(std::max(needed, body.capacity() * 2));
        body.append(chunk);
        return true;
    };
    QCoro::Task<void> task = transfer(std::move(url), std::move(options), std::move(sink), {}, &body);
    co_await std::move(task);
    co_return body;
}

} // namespace orvane
