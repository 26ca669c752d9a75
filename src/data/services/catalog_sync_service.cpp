/*
 * Refreshes one source's stored catalogue. M3U sources are parsed and Xtream sources are fetched
 * in full; the resulting bundle then replaces the source's stored rows, and its last-synced time
 * is stamped with the current time. Video sources touch nothing and report zero counts.
 */
#include "catalog_sync_service.h"
#include "data/storage/app_database.h"
#include "m3u_parser_service.h"
#include "xtream_api_service.h"

#include <QCoro/QCoroFuture>

namespace orvane {

QCoro::Task<CatalogCounts> CatalogSyncService::syncSource(MediaSource source, AppDatabase &database)
{
    ParsedCatalogBundle bundle;
    switch (source.type) {
    case SourceType::videoUrl:
    case SourceType::localVideo:
        co_return CatalogCounts::zero();
    case SourceType::m3uUrl:
    case SourceType::m3uFile:
        bundle = co_await M3uParserService::parseFromSource(source);
        break;
    case SourceType::xtream:
        bundle = co_await XtreamApiService::fetchFullCatalog(source);
        break;
    }
    // Counted from the bundle: a section the server did not deliver counts 0 although its rows are kept.
    const CatalogCounts counts{bundle.channels.size(), bundle.movies.size(), bundle.series.size()};
    // The counts were taken first because this move hands the bundle over.
    co_await database.replaceCatalogForSource(source.id, std::move(bundle));
    co_await database.updateSourceLastSynced(source.id, QDateTime::currentDateTime());
    co_return counts;
}

} // namespace orvane
