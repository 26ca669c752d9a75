/*
 * Runs HTTP GET requests through one QNetworkAccessManager per thread, handing the body to a sink
 * chunk by chunk while enforcing a deadline for the whole request and a size cap. Handlers on the
 * reply only set flags and abort; once the reply has finished, getStreamed checks the flags in a
 * fixed order to decide whether to return or which error to throw. get() gathers the chunks into
 * one buffer.
 */
#include "http_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadStorage>
#include <QTimer>

namespace orvane {

// The scheme check ignores case; a valid URL with no host is refused.
bool HttpClient::isAllowedUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QNetworkAccessManager *HttpClient::manager()
{
    // A QNetworkAccessManager belongs to the thread that created it, so each thread gets its own.
    // QThreadStorage deletes it when the thread exits.
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData()) {
        auto *nam = new QNetworkAccessManager;
        // Follows redirects, except from https to http.
        nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        managers.setLocalData(nam);
    }
    return managers.localData();
}

QCoro::Task<void> HttpClient::getStreamed(QUrl url, HttpOptions options, ChunkSink sink)
{
    if (!isAllowedUrl(url))
        throw AppError(QStringLiteral("Unsupported address: only http and https can be requested"));

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, options.userAgent);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QPointer<QNetworkReply> reply = manager()->get(request);
    bool timedOut = false;
    bool stopped = false;
    bool tooLarge = false;
    qint64 received = 0;

    // Whole-request deadline: the Parts abandon a request after a fixed time, however it trickles in.
    QTimer deadline;
    deadline.setSingleShot(true);
    // The reply is the connection context, so the handler cannot run after the reply has been
    // destroyed.
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(options.timeout);

    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        // Bodies of error statuses are never handed on.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Data with a non-200 status, or after the sink stopped, is still read so it does not pile
        // up in the reply.
        if (status != 200 || stopped) {
            reply->readAll();
            return;
        }
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        // A negative maxBytes means no limit. With maxBytes 100 and chunks of 60 and 50, the
        // second chunk brings the count to 110 and the request aborts before that chunk reaches
        // the sink.
        if (options.maxBytes >= 0 && received > options.maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        // A sink that returns false ends the request quietly: getStreamed then returns without an
        // error.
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

    // The order of these checks decides the error: stop, then timeout, then size, then HTTP
    // status, then network error. A missing status (0) with no error still throws "HTTP 0".
    if (stopped)
        co_return;
    if (timedOut)
        throw AppError(QStringLiteral("Connection timeout after %1 s").arg(options.timeout.count() / 1000.0));
    if (tooLarge)
        throw AppError(QStringLiteral("Response too large"));
    if (status != 0 && status != 200)
        throw AppError(QStringLiteral("HTTP %1").arg(status));
    if (error != QNetworkReply::NoError)
        throw AppError(errorText);
    if (status != 200)
        throw AppError(QStringLiteral("HTTP %1").arg(status));
}

QCoro::Task<QByteArray> HttpClient::get(QUrl url, HttpOptions options)
{
    QByteArray body;
    // Named: g++ 12 destroys some temporaries of a co_await expression twice.
    ChunkSink sink = [&body](QByteArrayView chunk) {
        body.append(chunk);
        return true;
    };
    QCoro::Task<void> streaming = getStreamed(std::move(url), std::move(options), std::move(sink));
    co_await std::move(streaming);
    co_return body;
}

} // namespace orvane
