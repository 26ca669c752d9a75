#include "catalog_sync_service.h"
#include "app_database.h"
#include "app_error.h"
#include "catalog_feed.h"
#include "m3u_parser_service.h"
#include "xtream_api_service.h"

#include <QCoro/QCoroFuture>

#include <system_error>
#include <thread>

namespace orvane {

QCoro::Task<CatalogCounts> CatalogSyncService::syncSource(MediaSource source, AppDatabase &database)
{
    if (source.type == SourceType::videoUrl || source.type == SourceType::localVideo)
        co_return CatalogCounts::zero();
    // Awaited tasks and futures are named: g++ 12 destroys some temporaries of a co_await expression twice.
    QCoro::Task<ParsedCatalogBundle> reading = source.type == SourceType::xtream
                                                   ? XtreamApiService::fetchFullCatalog(source)
                                                   : M3uParserService::parseFromSource(source);
    ParsedCatalogBundle bundle = co_await std::move(reading);
    // Counted from the bundle: a section the server did not deliver counts 0 although its rows are kept.
    const CatalogCounts counts{bundle.channels.size(), bundle.movies.size(), bundle.series.size()};
    // The records become rows on a thread of their own while the database job stores the rows converted
    // so far, and they are released there as they are converted. Not the shared pool: the database job waits
    // for this thread, so it must never queue behind other pool work.
    auto feed = std::make_shared<CatalogFeed>(bundle);
    try {
        std::thread([feed, bundle = std::move(bundle)]() mutable {
            feed->produce(std::move(bundle));
        }).detach();
    } catch (const std::system_error &error) {
        throw AppError(QStringLiteral("Could not start the catalogue write: %1").arg(error.what()));
    }
    QFuture<void> stored = database.replaceCatalogForSource(source.id, feed);
    co_await stored;
    QFuture<void> stamped = database.updateSourceLastSynced(source.id, QDateTime::currentDateTime());
    co_await stamped;
    co_return counts;
}

} // namespace orvane
