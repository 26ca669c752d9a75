#pragma once

#include "app_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

namespace orvane {

inline constexpr auto kDataUserAgent = "OrvanePlayer/1.0";

struct HttpOptions
{
    QString userAgent = QString::fromLatin1(kDataUserAgent);
    std::chrono::milliseconds timeout{30000};
    // Fail with "Response too large" once the (decoded) body passes this many bytes; <0 means no cap.
    qint64 maxBytes = -1;
    // >0: the reply buffers at most this many unread bytes, so a fast server waits for a slow reader.
    qint64 readBufferSize = 0;
};

// A final status other than 200; the text is "HTTP <code>".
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

// The data layer's one HTTP path: GET with exactly one custom header (User-Agent), redirects followed,
// transparent gzip, a transfer time-out and only http/https addresses.
// Failures are AppError: "HTTP <code>", "... timeout ...", or the platform's network error text.
class HttpClient
{
  public:
    // Chunk sink for streamed bodies; return false to stop the download (the call then completes normally).
    using ChunkSink = std::function<bool(QByteArrayView chunk)>;

    static QCoro::Task<QByteArray> get(QUrl url, HttpOptions options = {});
    static QCoro::Task<void> getStreamed(QUrl url, HttpOptions options, ChunkSink sink);

    // Form encoding of a query value: unreserved bytes kept, space as "+", everything else %XX of UTF-8.
    static QString formEncode(const QString &text);

    // True for absolute http/https addresses with a host: the only kinds the data layer requests.
    static bool isAllowedUrl(const QUrl &url);

    // One manager per thread, created on first use and kept for the thread's life.
    static QNetworkAccessManager *manager();
};

} // namespace orvane
