#include "catalog_sync_service.h"
#include "app_database.h"
#include "app_error.h"
#include "catalog_feed.h"
#include "http_client.h"
#include "m3u_parser_service.h"
#include "xtream_api_service.h"

#include <QCoro/QCoroFuture>
#include <QScopeGuard>

namespace orvane {

QCoro::Task<CatalogCounts> CatalogSyncService::syncSource(MediaSource source, AppDatabase &database)
{
    if (source.type == SourceType::videoUrl || source.type == SourceType::localVideo)
        co_return CatalogCounts::zero();
    // One budget for everything the sync downloads and makes of it.
    auto budget = std::make_shared<DownloadBudget>(netTimings().catalogBudgetBytes);
    if (source.type == SourceType::m3uUrl ||
        (source.type == SourceType::m3uFile && !source.filePath.value_or(QString()).isEmpty()))
        co_return co_await streamPlaylist(std::move(source), database, std::move(budget));
    // Awaited tasks and futures are named: g++ 12 destroys some temporaries of a co_await expression twice.
    QCoro::Task<ParsedCatalogBundle> reading = source.type == SourceType::xtream
                                                   ? XtreamApiService::fetchFullCatalog(source, budget)
                                                   : M3uParserService::parseFromSource(source, budget);
    ParsedCatalogBundle bundle = co_await std::move(reading);
    // Counted from the bundle: a section the server did not deliver counts 0 although its rows are kept.
    const CatalogCounts counts{bundle.channels.size(), bundle.movies.size(), bundle.series.size()};
    QFuture<void> stored = database.replaceCatalogForSource(source.id, std::move(bundle));
    co_await stored;
    QFuture<void> stamped = database.updateSourceLastSynced(source.id, QDateTime::currentDateTime());
    co_await stamped;
    co_return counts;
}

// The playlist is parsed in parts while the database job stores the parts parsed so far, in one
// transaction; the write starts once the first entry exists, so a playlist without entries writes nothing.
QCoro::Task<CatalogCounts> CatalogSyncService::streamPlaylist(MediaSource source, AppDatabase &database,
                                                              std::shared_ptr<DownloadBudget> budget)
{
    auto feed = std::make_shared<CatalogFeed>(CatalogFeed::Plan{});
    // Until the database job owns the feed, dropping this task must not leave the parse waiting for room.
    auto release = qScopeGuard([feed] { feed->abandon(); });
    M3uPartSink sink{[feed](ParsedCatalogBundle &part) { return feed->add(part); },
                     [feed](std::exception_ptr error) { feed->close(std::move(error)); }};
    QCoro::Task<qsizetype> parsing =
        M3uParserService::streamFromSource(source, std::move(sink), std::move(budget));
    const qsizetype textBytes = co_await std::move(parsing);
    // Entries take at least a few dozen bytes each: the estimate only decides whether a table emptied by the
    // write is filled without its indexes, which costs nothing on a small table.
    const qsizetype estimate = textBytes / 32;
    feed->setPlan({true, true, true, estimate, estimate, estimate, estimate});
    QFuture<void> stored = database.replaceCatalogForSource(source.id, feed);
    release.dismiss();
    co_await stored;
    const CatalogCounts counts = feed->added();
    QFuture<void> stamped = database.updateSourceLastSynced(source.id, QDateTime::currentDateTime());
    co_await stamped;
    co_return counts;
}

} // namespace orvane
