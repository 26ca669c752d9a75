#pragma once

#include "catalog_models.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace orvane {

class AppDatabase;
class DownloadBudget;

// Reads a source's catalogue (M3U or Xtream) and replaces the stored one in one transaction.
class CatalogSyncService
{
  public:
    // Fails (AppError) when reading or writing the catalogue fails, or with DownloadBudgetError when the
    // downloads pass NetTimings::catalogBudgetBytes; the stored catalogue then stays as it was.
    static QCoro::Task<CatalogCounts> syncSource(MediaSource source, AppDatabase &database);

  private:
    static QCoro::Task<CatalogCounts> streamPlaylist(MediaSource source, AppDatabase &database,
                                                     std::shared_ptr<DownloadBudget> budget);
};

} // namespace orvane
