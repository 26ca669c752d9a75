#pragma once

#include "catalog_models.h"
#include "xtream_list_split.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>

#include <array>
#include <memory>
#include <optional>

namespace orvane {

class DownloadBudget;

// Client of a panel's player_api.php: the whole catalogue, movie and series details, and the stored form of
// stream addresses. Stored addresses carry the markers {username} and {password} instead of credentials.
// Stateless; the catalogue is mapped on a worker thread that receives its input by value.
class XtreamApiService
{
  public:
    // In request order; answers to _buildBundle use the same positions.
    static constexpr std::array<const char *, 6> kListActions = {"get_live_categories",   "get_live_streams",
                                                                 "get_vod_categories",    "get_vod_streams",
                                                                 "get_series_categories", "get_series"};
    using ListAnswers = std::array<std::optional<QByteArray>, 6>;
    // The same answers as they arrived, in pieces (see json::PiecedBody).
    using ListBodies = std::array<std::optional<json::PiecedBody>, 6>;

    // Fails with "Server did not respond" when none of the three stream lists was answered, and with
    // DownloadBudgetError when the six lists and their records pass the budget (none given: one of
    // NetTimings::catalogBudgetBytes).
    static QCoro::Task<ParsedCatalogBundle> fetchFullCatalog(MediaSource source,
                                                             std::shared_ptr<DownloadBudget> budget = {});
    // Never fails: the empty detail stands for nothing known.
    static QCoro::Task<VodDetail> fetchVodDetail(MediaSource source, VodItem movie);
    // Request and JSON failures reach the caller.
    static QCoro::Task<SeriesDetail> fetchSeriesDetail(MediaSource source, SeriesItem series);
    // Fills the markers in (all of them, in one pass, values inserted as they are); others are unchanged.
    static QString completeStreamUrl(const QString &address, const QString &username,
                                     const QString &password);

    // Maps the six list answers (nullopt: not answered) into a bundle without any I/O. A stream list that is
    // not one well-formed JSON array counts as not answered, so its section keeps its stored data.
    static ParsedCatalogBundle _buildBundle(const QString &sourceId, const QString &server,
                                            ListAnswers answers);
    // The same; each list is cut into batches mapped in parallel, and each body is freed as it is read.
    // With a budget, the records are charged to it and the freed body given back; past its limit the
    // mapping throws DownloadBudgetError.
    static ParsedCatalogBundle _buildBundle(const QString &sourceId, const QString &server, ListBodies bodies,
                                            DownloadBudget *budget = nullptr);
    static VodDetail _readVodDetail(const QByteArray &body);
    // Throws AppError when the body is not JSON.
    static SeriesDetail _readSeriesDetail(const QString &server, const QByteArray &body);

    // server/player_api.php?username=..&password=..&action=..&extra..., form-encoded.
    static QUrl _apiUri(const MediaSource &source, const QString &action,
                        const QList<QPair<QString, QString>> &extra = {});
    // One GET with the data User-Agent, the request time-out (NetTimings) and the detail size cap;
    // "HTTP <code>" for other statuses.
    static QCoro::Task<QByteArray> _fetchBody(QUrl address);
};

} // namespace orvane
