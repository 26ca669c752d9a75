#pragma once

#include "app_error.h"
#include "catalog_models.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <QUrl>

namespace orvane {

// Reads an M3U / M3U8 playlist (download or local file) into a catalogue bundle. Stateless; the parse
// itself runs on a worker thread that receives its input by value and shares nothing.
// Failures are AppError; a playlist that yields no entry fails instead of emptying the source.
// A playlist that yielded no entry at all. The sync refuses it, so the stored catalogue stays as it was.
class EmptyPlaylistError : public AppError
{
  public:
    using AppError::AppError;
    void raise() const override { throw *this; }
    EmptyPlaylistError *clone() const override { return new EmptyPlaylistError(*this); }
};

class M3uParserService
{
  public:
    static QCoro::Task<ParsedCatalogBundle> parseFromSource(MediaSource source);

    // The pure parser: never fails on content, linear in the input.
    static ParsedCatalogBundle _parseM3uContent(const QString &sourceId, QStringView text);
    // Same parse over UTF-8 bytes (malformed sequences read as U+FFFD); avoids a UTF-16 copy of the text.
    static ParsedCatalogBundle _parseM3uBytes(const QString &sourceId, QByteArrayView utf8);

    // type=m3u (any case, value trimmed) becomes type=m3u_plus; other parameters keep their order and form.
    static QUrl _upgradeM3uPlusIfNeeded(const QUrl &address);
};

} // namespace orvane
