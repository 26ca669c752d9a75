#include "catalog_sync_service.h"
#include "app_database.h"
#include "m3u_parser_service.h"
#include "xtream_api_service.h"

#include <QCoro/QCoroFuture>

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
    QFuture<void> stored = database.replaceCatalogForSource(source.id, std::move(bundle));
    co_await stored;
    QFuture<void> stamped = database.updateSourceLastSynced(source.id, QDateTime::currentDateTime());
    co_await stamped;
    co_return counts;
}

} // namespace orvane
