#pragma once

#include "app_error.h"
#include "catalog_models.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>

namespace orvane {

class DownloadBudget;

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

// Where a streamed parse hands its records; both are called on the parse thread.
struct M3uPartSink
{
    // One part's records (its lists may be emptied); false stops the parse.
    std::function<bool(ParsedCatalogBundle &part)> part;
    // After the last part (no error) or on a failure after the first part.
    std::function<void(std::exception_ptr error)> end;
};

class M3uParserService
{
  public:
    // The download (and its inflated text, or a local file) is charged to the budget; none given: one of
    // NetTimings::catalogBudgetBytes. Past it the call fails with DownloadBudgetError.
    static QCoro::Task<ParsedCatalogBundle> parseFromSource(MediaSource source,
                                                            std::shared_ptr<DownloadBudget> budget = {});

    // Reads the playlist as parseFromSource does (an address or a non-empty file path), then parses it on a
    // thread of its own, handing the records to `sink` in parts as it goes. The task ends once the first
    // entry is parsed, before any part is handed out, with the size of the playlist text in bytes. A
    // failure before that (the download, a playlist without entries) is thrown by the task and the sink is
    // never called; later ones reach sink.end.
    static QCoro::Task<qsizetype> streamFromSource(MediaSource source, M3uPartSink sink,
                                                   std::shared_ptr<DownloadBudget> budget = {});

    // The pure parser: never fails on content, linear in the input.
    static ParsedCatalogBundle _parseM3uContent(const QString &sourceId, QStringView text);
    // Same parse over UTF-8 bytes (malformed sequences read as U+FFFD); avoids a UTF-16 copy of the text.
    static ParsedCatalogBundle _parseM3uBytes(const QString &sourceId, QByteArrayView utf8);
    // The same parse in parts: after every `segmentEntries` entries, `sink` gets the records made since the
    // last part, in entry order; the last part holds the rest and every category. No record changes once
    // handed out (series ids, category ids and numbers are fixed at first appearance). Returns false when
    // the sink stopped it.
    static bool _parseM3uBytes(const QString &sourceId, QByteArrayView utf8, qsizetype segmentEntries,
                               const std::function<bool(ParsedCatalogBundle &part)> &sink);

    // type=m3u (any case, value trimmed) becomes type=m3u_plus; other parameters keep their order and form.
    static QUrl _upgradeM3uPlusIfNeeded(const QUrl &address);
};

} // namespace orvane
