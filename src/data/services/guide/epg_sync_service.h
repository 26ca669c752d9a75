#pragma once

#include "catalog_models.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>

#include <optional>

namespace orvane {

class AppDatabase;

// Downloads a source's XMLTV guide and replaces its stored programmes.
// The download runs on the caller's event loop and hands each piece to a parse worker as it arrives (a
// bounded queue between them), so only the programmes of the window are kept in memory. The database write
// runs from the caller's thread once the whole guide has been read.
class EpgSyncService
{
  public:
    // Number of programmes handed to replaceEpg, or 0 when nothing was stored. Fails (AppError) on network
    // errors, time-outs, an unparsable address or a document that is not XML.
    static QCoro::Task<int> sync(MediaSource source, AppDatabase &database);
    // Xtream: carries the credentials; build it for the request only, never store or log it.
    static std::optional<QUrl> _guideUrlFor(const MediaSource &source);

    // Whole-buffer parse (plain or gzip). Throws AppError when the document cannot be read.
    static QList<EpgProgram> _parseXmltv(const QString &sourceId, const QByteArray &bytes, qint64 nowMs);
    static std::optional<qint64> _parseXmltvTime(const QString &text);
};

} // namespace orvane
