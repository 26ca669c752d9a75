#include "epg_sync_service.h"

#include "app_database.h"
#include "app_error.h"
#include "http_client.h"
#include "source_validator.h"
#include "wait_for.h"
#include "xmltv_parser.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace orvane {

namespace {

std::atomic<qint64> g_timeoutMs{std::chrono::milliseconds(EpgSyncService::kTimeout).count()};

// Any status other than 200, or an empty body, keeps the stored guide without failing: no rows.
QCoro::Task<GuideRows> fetchAndParse(QByteArray address, QString sourceId, qint64 nowMs,
                                     std::chrono::milliseconds timeout)
{
    try {
        const QUrl url = QUrl::fromEncoded(address);
        XmltvParser parser(sourceId, nowMs);
        qint64 received = 0;
        HttpOptions options;
        options.timeout = timeout;
        // The guide is parsed as it arrives; an unread backlog would grow with the guide's size.
        options.readBufferSize = 1 << 20;
        const HttpClient::ChunkSink sink = [&](QByteArrayView chunk) {
            received += chunk.size();
            return parser.feed(chunk);
        };
        QCoro::Task<void> download = HttpClient::getStreamed(url, options, sink);
        co_await download;
        if (received == 0)
            co_return GuideRows{};
        if (!parser.finish())
            throw AppError(parser.errorString());
        co_return parser.takeRows();
    } catch (const HttpStatusError &) {
        co_return GuideRows{};
    } catch (const AppError &) {
        throw;
    } catch (const std::exception &error) {
        throw AppError(QString::fromUtf8(error.what()));
    }
}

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

void EpgSyncService::_setTimeout(std::chrono::milliseconds timeout)
{
    g_timeoutMs = timeout.count();
}

std::optional<QUrl> EpgSyncService::_guideUrlFor(const MediaSource &source)
{
    switch (source.type) {
    case SourceType::xtream: {
        const QString server = SourceValidator::normalizeServerUrl(source.serverUrl.value_or(QString()));
        const QByteArray address =
            server.toUtf8() +
            "/xmltv.php?username=" + HttpClient::formEncode(source.username.value_or(QString())).toLatin1() +
            "&password=" + HttpClient::formEncode(source.password.value_or(QString())).toLatin1();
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
    const std::optional<QUrl> url = _guideUrlFor(source);
    if (!url)
        co_return 0;
    if (!url->isValid())
        throw AppError(QStringLiteral("Invalid guide address"));
    if (!HttpClient::isAllowedUrl(*url))
        throw AppError(QStringLiteral("Unsupported guide address: only http and https can be requested"));

    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const std::chrono::milliseconds timeout(g_timeoutMs.load());
    // The worker runs its own event loop for the download, so parsing never blocks the caller's thread.
    // Awaited futures and tasks are named: g++ 12 destroys some temporaries of a co_await expression twice.
    QFuture<GuideRows> work =
        QtConcurrent::run([address = url->toEncoded(), sourceId = source.id, nowMs, timeout] {
            return waitForTask(fetchAndParse(address, sourceId, nowMs, timeout));
        });
    GuideRows rows;
    try {
        rows = co_await work;
    } catch (const AppError &error) {
        throw AppError(withoutSecret(error.message(), source));
    }
    if (rows.isEmpty())
        co_return 0;
    const int count = int(rows.size());
    QFuture<void> write = database.replaceEpg(source.id, std::move(rows));
    co_await write;
    co_return count;
}

} // namespace orvane
