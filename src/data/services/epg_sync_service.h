#pragma once

#include "data/models/catalog_models.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <optional>

namespace orvane {

class AppDatabase;

// Downloads a source's XMLTV guide and replaces its stored programmes.
class EpgSyncService
{
public:
    // Number of programmes handed to replaceEpg, or 0 when nothing was stored. Fails (AppError) on network
    // errors, time-outs, an unparsable address or a document that is not XML.
    static QCoro::Task<int> sync(MediaSource source, AppDatabase &database);
    static std::optional<QUrl> _guideUrlFor(const MediaSource &source);
};

} // namespace orvane
