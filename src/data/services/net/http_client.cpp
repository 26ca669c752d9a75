#include "http_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadStorage>
#include <QTimer>

namespace orvane {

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
        nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        managers.setLocalData(nam);
    }
    return managers.localData();
}

namespace {

// The reserve taken from Content-Length for a whole body: a hint only, bounded so a false header costs
// little.
constexpr qint64 kMaxReserveBytes = qint64(256) << 20;

// One transfer; when `body` is given it is reserved from Content-Length before the first chunk arrives.
QCoro::Task<void> transfer(QUrl url, HttpOptions options, HttpClient::ChunkSink sink, QByteArray *body)
{
    if (!HttpClient::isAllowedUrl(url))
        throw AppError(QStringLiteral("Unsupported address: only http and https can be requested"));

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, options.userAgent);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QPointer<QNetworkReply> reply = HttpClient::manager()->get(request);
    if (options.readBufferSize > 0)
        reply->setReadBufferSize(options.readBufferSize);
    bool timedOut = false;
    bool stopped = false;
    bool tooLarge = false;
    qint64 received = 0;

    // Whole-request deadline: a request is abandoned after a fixed time, however it trickles in.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(options.timeout);

    // Reused for every chunk: one allocation per transfer instead of one per read.
    QByteArray buffer;
    bool reserved = false;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        // Bodies of error statuses are never handed on.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200 || stopped) {
            reply->readAll();
            return;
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
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return;
        buffer.resize(qsizetype(available));
        const qint64 read = reply->read(buffer.data(), available);
        if (read <= 0)
            return;
        const QByteArrayView chunk(buffer.constData(), qsizetype(read));
        received += chunk.size();
        if (options.maxBytes >= 0 && received > options.maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (!sink(chunk)) {
            stopped = true;
            reply->abort();
        }
    });

    co_await qCoro(reply.data()).waitForFinished();
    deadline.stop();
    const auto error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString errorText = reply->errorString();
    // Data still buffered after the last readyRead.
    if (!timedOut && !stopped && !tooLarge && status == 200 && reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (options.maxBytes >= 0 && received > options.maxBytes)
            tooLarge = true;
        else
            sink(rest);
    }
    reply->deleteLater();

    if (stopped)
        co_return;
    if (timedOut)
        throw AppError(QStringLiteral("Connection timeout after %1 s").arg(options.timeout.count() / 1000.0));
    if (tooLarge)
        throw AppError(QStringLiteral("Response too large"));
    if (status != 0 && status != 200)
        throw HttpStatusError(status);
    if (error != QNetworkReply::NoError)
        throw AppError(errorText);
    if (status != 200)
        throw HttpStatusError(status);
}

} // namespace

QCoro::Task<void> HttpClient::getStreamed(QUrl url, HttpOptions options, ChunkSink sink)
{
    // Named: g++ 12 destroys some temporaries of a co_await expression twice.
    QCoro::Task<void> task = transfer(std::move(url), std::move(options), std::move(sink), nullptr);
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
        body.append(chunk);
        return true;
    };
    QCoro::Task<void> task = transfer(std::move(url), std::move(options), std::move(sink), &body);
    co_await std::move(task);
    co_return body;
}

} // namespace orvane
