#include "xtream_api_service.h"
#include "http_client.h"
#include "json_reader.h"
#include "source_validator.h"
#include "xtream_reading.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QPromise>
#include <QStringBuilder>

#include <algorithm>
#include <system_error>
#include <thread>

namespace orvane {

using xtream::cleanStr;
using xtream::cleanUrl;
using xtream::textOf;

namespace {

QString serverOf(const MediaSource &source)
{
    return SourceValidator::normalizeServerUrl(source.serverUrl.value_or(QString()));
}

QCoro::Task<std::optional<QByteArray>> fetchAnswer(QUrl url)
{
    try {
        // Named: g++ 12 destroys some temporaries of a co_await expression twice.
        QCoro::Task<QByteArray> fetch = XtreamApiService::_fetchBody(std::move(url));
        co_return co_await std::move(fetch);
    } catch (...) {
        co_return std::nullopt;
    }
}

// A list answer kept in the pieces it arrives in: no growing buffer is copied, and the mapping frees it
// piece by piece. A list that failed is not answered; only the sync's budget running out fails the whole.
QCoro::Task<std::optional<json::PiecedBody>> fetchPieces(QUrl url, std::shared_ptr<DownloadBudget> budget)
{
    json::PiecedBody body;
    try {
        HttpOptions options;
        options.timeout = netTimings().xtreamTimeout;
        options.budget = std::move(budget);
        HttpClient::ChunkSink sink = [&body](QByteArrayView chunk) {
            body.append(chunk);
            return true;
        };
        // Named: g++ 12 destroys some temporaries of a co_await expression twice.
        QCoro::Task<void> fetch =
            HttpClient::getStreamed(std::move(url), std::move(options), std::move(sink));
        co_await std::move(fetch);
    } catch (const DownloadBudgetError &) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
    co_return std::optional<json::PiecedBody>(std::move(body));
}

} // namespace

QUrl XtreamApiService::_apiUri(const MediaSource &source, const QString &action,
                               const QList<QPair<QString, QString>> &extra)
{
    QString address = serverOf(source) % u"/player_api.php?username=" %
                      HttpClient::formEncode(source.username.value_or(QString())) % u"&password=" %
                      HttpClient::formEncode(source.password.value_or(QString())) % u"&action=" %
                      HttpClient::formEncode(action);
    for (const auto &[name, value] : extra)
        address += u'&' % HttpClient::formEncode(name) % u'=' % HttpClient::formEncode(value);
    return QUrl(address, QUrl::StrictMode);
}

QCoro::Task<QByteArray> XtreamApiService::_fetchBody(QUrl address)
{
    HttpOptions options;
    options.timeout = netTimings().xtreamTimeout;
    options.maxBytes = netTimings().xtreamDetailMaxBytes;
    QCoro::Task<QByteArray> fetch = HttpClient::get(std::move(address), options);
    co_return co_await std::move(fetch);
}

QCoro::Task<ParsedCatalogBundle> XtreamApiService::fetchFullCatalog(MediaSource source,
                                                                    std::shared_ptr<DownloadBudget> budget)
{
    if (!budget)
        budget = std::make_shared<DownloadBudget>(netTimings().catalogBudgetBytes);
    // Tasks start at once, so the six requests run concurrently.
    std::vector<QCoro::Task<std::optional<json::PiecedBody>>> requests;
    for (const char *action : kListActions)
        requests.push_back(fetchPieces(_apiUri(source, QString::fromLatin1(action)), budget));
    // Every request is awaited, also after one ran out of budget: the others then stop at their next chunk.
    ListBodies answers;
    std::exception_ptr overBudget;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        try {
            answers[i] = co_await std::move(requests[i]);
        } catch (const DownloadBudgetError &) {
            overBudget = std::current_exception();
        }
    }
    if (overBudget)
        std::rethrow_exception(overBudget);

    const auto serverDidNotRespond = [] { return AppError(QString::fromLatin1("Server did not respond")); };
    if (!answers[1] && !answers[3] && !answers[5])
        throw serverDidNotRespond();

    // Not the shared pool: the mapping spreads each list over that pool and waits for it, so from one of its
    // threads it would wait for itself whenever no other thread of the pool is free (a single core).
    QPromise<ParsedCatalogBundle> built;
    QFuture<ParsedCatalogBundle> building = built.future();
    built.start();
    try {
        std::thread([built = std::move(built), id = source.id, server = serverOf(source),
                     answers = std::move(answers), budget]() mutable {
            try {
                built.addResult(_buildBundle(id, server, std::move(answers), budget.get()));
            } catch (...) {
                built.setException(std::current_exception());
            }
            built.finish();
        }).detach();
    } catch (const std::system_error &error) {
        throw AppError(QStringLiteral("Could not start the catalogue mapping: %1").arg(error.what()));
    }
    ParsedCatalogBundle bundle = co_await building;
    if (!bundle.hasLive && !bundle.hasMovies && !bundle.hasSeries)
        throw serverDidNotRespond();
    co_return bundle;
}

QCoro::Task<VodDetail> XtreamApiService::fetchVodDetail(MediaSource source, VodItem movie)
{
    if (source.type != SourceType::xtream)
        co_return VodDetail{};
    // No braced lists in coroutines: GCC 12 miscompiles their backing arrays.
    QList<QPair<QString, QString>> extra;
    extra.append(qMakePair(QString::fromLatin1("vod_id"), movie.streamId));
    QCoro::Task<std::optional<QByteArray>> fetch =
        fetchAnswer(_apiUri(source, QString::fromLatin1("get_vod_info"), extra));
    std::optional<QByteArray> body = co_await std::move(fetch);
    co_return body ? _readVodDetail(*body) : VodDetail{};
}

QCoro::Task<SeriesDetail> XtreamApiService::fetchSeriesDetail(MediaSource source, SeriesItem series)
{
    if (source.type != SourceType::xtream)
        co_return SeriesDetail{};
    QList<QPair<QString, QString>> extra;
    extra.append(qMakePair(QString::fromLatin1("series_id"), series.seriesId));
    QCoro::Task<QByteArray> fetch =
        _fetchBody(_apiUri(source, QString::fromLatin1("get_series_info"), extra));
    const QByteArray body = co_await std::move(fetch);
    co_return _readSeriesDetail(serverOf(source), body);
}

QString XtreamApiService::completeStreamUrl(const QString &address, const QString &username,
                                            const QString &password)
{
    static const QString userMarker = QStringLiteral("{username}");
    static const QString passwordMarker = QStringLiteral("{password}");
    if (!address.contains(userMarker) && !address.contains(passwordMarker))
        return address;
    // One pass, so a user name that itself contains "{password}" is inserted as it is.
    QString out;
    out.reserve(address.size() + username.size() + password.size());
    qsizetype i = 0;
    while (i < address.size()) {
        if (QStringView(address).mid(i).startsWith(userMarker)) {
            out += username;
            i += userMarker.size();
        } else if (QStringView(address).mid(i).startsWith(passwordMarker)) {
            out += password;
            i += passwordMarker.size();
        } else {
            out += address[i++];
        }
    }
    return out;
}

} // namespace orvane
