#pragma once

#include "catalog_models.h"

#include <QCoro/QCoroTask>

namespace orvane {

class AppDatabase;

// Reads a source's catalogue (M3U or Xtream) and replaces the stored one in one transaction.
class CatalogSyncService
{
  public:
    // Fails (AppError) when reading or writing the catalogue fails; the stored catalogue then stays as it
    // was.
    static QCoro::Task<CatalogCounts> syncSource(MediaSource source, AppDatabase &database);

  private:
    static QCoro::Task<CatalogCounts> streamPlaylist(MediaSource source, AppDatabase &database);
};

} // namespace orvane
