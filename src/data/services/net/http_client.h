#pragma once

#include "app_error.h"
#include "download_budget.h"
#include "net_timings.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QSslConfiguration;

namespace orvane {

inline constexpr auto kDataUserAgent = "OrvanePlayer/1.0";

struct HttpOptions
{
    QString userAgent = QString::fromLatin1(kDataUserAgent);
    // The whole request, redirects included, is abandoned after this time; zero or less: no deadline.
    std::chrono::milliseconds timeout{30000};
    // > 0: the request fails when no byte (header or body) arrives for this long.
    std::chrono::milliseconds idleTimeout{0};
    // Fail with "Response too large" once the (decoded) body passes this many bytes; <0 means no cap.
    qint64 maxBytes = -1;
    // Shared with the other downloads of one job: every body byte is charged, and the request fails with
    // DownloadBudgetError once the job's total passes its limit.
    std::shared_ptr<DownloadBudget> budget;
    // Unread bytes a reply may hold; past this the socket is not read until the body is consumed.
    qint64 readBufferSize = netTimings().readBufferBytes;
    // false: only 200 delivers a body, every other final status fails with HttpStatusError.
    // true: every final status from 200 to 399 delivers its body (a playlist served with 203 or a 300
    // without a usable Location is still a playlist).
    bool acceptAnySuccess = false;
    // true: the address and every redirect target must be https (no step down to http).
    bool httpsOnly = false;
    // Roots trusted for this request in addition to the system's (never instead of them).
    QList<QSslCertificate> extraCaCertificates;
    // Called once with the final answer's announced body length (Content-Length; none when the server
    // gives none or the body is decoded on the way), before its first chunk reaches the sink.
    std::function<void(std::optional<qint64>)> onAnnouncedLength;
};

// A final status that is not accepted; the text is "HTTP <code>".
class HttpStatusError : public AppError
{
  public:
    explicit HttpStatusError(int status) : AppError(QStringLiteral("HTTP %1").arg(status)), m_status(status)
    {
    }
    int status() const { return m_status; }
    void raise() const override { throw *this; }
    HttpStatusError *clone() const override { return new HttpStatusError(*this); }

  private:
    int m_status;
};

// The data layer's one HTTP path: GET with exactly one custom header (User-Agent), redirects followed
// (http and https targets only, a bounded number of hops, https to http allowed), transparent gzip, a
// whole-request deadline, a body cap and a bounded read buffer. Replies live on the calling thread's event
// loop (the UI thread in the application); no nested event loop is ever run.
// Failures are AppError: "HTTP <code>", "... timeout ...", "No data received for ... s", "Response too
// large", "Download cancelled", DownloadBudgetError, or the platform's network error text.
class HttpClient
{
  public:
    // Chunk sink for streamed bodies; return false to stop the download (the call then completes normally).
    // An exception thrown by the sink aborts the transfer and is rethrown by getStreamed / get.
    using ChunkSink = std::function<bool(QByteArrayView chunk)>;
    // Awaited before each chunk is read: a slow consumer holds the download back there (the bounded read
    // buffer then fills and the server is slowed down).
    using Throttle = std::function<QCoro::Task<void>()>;

    static constexpr int kMaxRedirects = 10;

    static QCoro::Task<QByteArray> get(QUrl url, HttpOptions options = {});
    static QCoro::Task<void> getStreamed(QUrl url, HttpOptions options, ChunkSink sink,
                                         Throttle throttle = {});

    // Form encoding of a query value: unreserved bytes kept, space as "+", everything else %XX of UTF-8.
    static QString formEncode(const QString &text);

    // The TLS settings of a request made with `options`: the defaults, plus its extra roots on top of the
    // system's.
    static QSslConfiguration sslConfiguration(const HttpOptions &options);

    // True for absolute http/https addresses with a host: the only kinds the data layer requests.
    static bool isAllowedUrl(const QUrl &url);

    // One manager per thread, created on first use and kept for the thread's life.
    static QNetworkAccessManager *manager();

    // Application quit: aborts every reply of this thread's manager and fails every later request with
    // "Download cancelled". Irreversible.
    static void shutDown();
    static bool isShutDown();
};

} // namespace orvane
