#include "m3u_parser_service.h"

#include "app_error.h"
#include "gzip_inflater.h"
#include "http_client.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace orvane {

namespace {

constexpr auto kVlcUserAgent = "VLC/3.0.20 LibVLC/3.0.20";

struct Attempt
{
    QByteArray body;
    std::exception_ptr error; // kept whole, so an HttpStatusError stays one
    int status = 0; // HTTP status when known (200-399 on success), 0 for time-outs and network failures
};

bool isSuccess(int status)
{
    return status >= 200 && status <= 399;
}

QCoro::Task<Attempt> fetch(QUrl url, const char *userAgent, std::shared_ptr<DownloadBudget> budget)
{
    // Named locals: g++ 12 mishandles brace-initialised temporaries inside a co_await expression.
    HttpOptions options;
    options.userAgent = QString::fromLatin1(userAgent);
    options.timeout = netTimings().playlistTimeout;
    options.budget = std::move(budget);
    // Any final status from 200 to 399 with a body is a playlist.
    options.acceptAnySuccess = true;
    Attempt attempt;
    try {
        QByteArray body = co_await HttpClient::get(std::move(url), std::move(options));
        attempt.body = std::move(body);
        attempt.status = 200;
    } catch (const HttpStatusError &error) {
        attempt.error = std::current_exception();
        attempt.status = error.status();
    } catch (...) {
        attempt.error = std::current_exception();
    }
    co_return attempt;
}

// The download order: as entered (with type=m3u_plus), the VLC agent on 403/406, then the address as
// typed with the VLC agent when the rewritten one still failed with a status.
QCoro::Task<QByteArray> download(QUrl address, std::shared_ptr<DownloadBudget> budget)
{
    const QUrl upgraded = M3uParserService::_upgradeM3uPlusIfNeeded(address);
    const bool rewritten = upgraded != address;
    Attempt attempt = co_await fetch(upgraded, kDataUserAgent, budget);
    if (attempt.status == 403 || attempt.status == 406)
        attempt = co_await fetch(upgraded, kVlcUserAgent, budget);
    if (attempt.error && attempt.status != 0 && !isSuccess(attempt.status) && rewritten)
        attempt = co_await fetch(address, kVlcUserAgent, budget);
    if (attempt.error)
        std::rethrow_exception(attempt.error);
    co_return attempt.body;
}

// Inflates one or more gzip members; the inflated text is charged to the sync's budget.
QByteArray inflateGzip(QByteArrayView in, DownloadBudget &budget)
{
    GzipInflater inflater;
    QByteArray out;
    bool tooLarge = false;
    const bool ok = inflater.inflate(in, [&](QByteArrayView piece) {
        if (!budget.tryCharge(piece.size())) {
            tooLarge = true;
            return false;
        }
        out.append(piece);
        return true;
    });
    if (tooLarge)
        throw DownloadBudgetError(budget.limit());
    if (!ok || inflater.corrupt())
        throw AppError(QStringLiteral("Playlist gzip data is corrupt"));
    if (!inflater.atMemberEnd())
        throw AppError(QStringLiteral("Playlist gzip data ends early (truncated download)"));
    return out;
}

// Strict UTF-8 (no overlongs, surrogates or code points past U+10FFFF). Returns the offset of the first
// invalid byte, or -1.
qsizetype firstInvalidUtf8(QByteArrayView bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return i;
        }
        if (i + len > n || s[i + 1] < lo || s[i + 1] > hi)
            return i;
        for (int k = 2; k < len; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return i;
        }
        i += len;
    }
    return -1;
}

bool looksLikeMarkup(QByteArrayView bytes)
{
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 512)).trimmed();
    return head.startsWith('<');
}

bool hasEntries(const ParsedCatalogBundle &bundle)
{
    return !bundle.channels.isEmpty() || !bundle.movies.isEmpty() || !bundle.episodes.isEmpty();
}

[[noreturn]] void refuseEmpty(QByteArrayView text)
{
    if (looksLikeMarkup(text))
        throw EmptyPlaylistError(
            QStringLiteral("The playlist address returned a web page, not an M3U playlist"));
    throw EmptyPlaylistError(QStringLiteral("Playlist has no entries (no stream addresses found)"));
}

// A playlist that yields nothing is refused: storing it would empty the source's catalogue.
void requireEntries(const ParsedCatalogBundle &bundle, QByteArrayView text)
{
    if (!hasEntries(bundle))
        refuseEmpty(text);
}

QByteArray downloadedText(const QByteArray &body, DownloadBudget &budget)
{
    return GzipInflater::hasMagic(body) ? inflateGzip(body, budget) : body;
}

ParsedCatalogBundle parseDownloaded(const QString &sourceId, const QByteArray &body,
                                    std::shared_ptr<DownloadBudget> budget)
{
    const QByteArray text = downloadedText(body, *budget);
    ParsedCatalogBundle bundle = M3uParserService::_parseM3uBytes(sourceId, text);
    requireEntries(bundle, text);
    return bundle;
}

QByteArray readPlaylistFile(const QString &path, DownloadBudget &budget)
{
    const QFileInfo info(path);
    // Only a regular file: opening a pipe or a device would wait for data that may never come.
    if (!info.isFile())
        throw AppError(QStringLiteral("Playlist file not found on device"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Could not read playlist file: %1").arg(file.errorString()));
    budget.charge(file.size());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Could not read playlist file: %1").arg(file.errorString()));
    if (const qsizetype bad = firstInvalidUtf8(bytes); bad >= 0)
        throw AppError(QStringLiteral("Playlist file is not valid UTF-8 (byte offset %1)").arg(bad));
    return bytes;
}

ParsedCatalogBundle parseFile(const QString &sourceId, const QString &path,
                              std::shared_ptr<DownloadBudget> budget)
{
    const QByteArray bytes = readPlaylistFile(path, *budget);
    ParsedCatalogBundle bundle = M3uParserService::_parseM3uBytes(sourceId, bytes);
    requireEntries(bundle, bytes);
    return bundle;
}

QUrl playlistAddress(const MediaSource &source)
{
    const QString text = source.m3uUrl.value_or(QString()).trimmed();
    if (text.isEmpty())
        throw AppError(QStringLiteral("Playlist address is missing"));
    const QUrl address = parseUserAddress(text);
    if (!address.isValid() || address.isRelative())
        throw AppError(QStringLiteral("Playlist address is not a valid address"));
    if (!HttpClient::isAllowedUrl(address))
        throw AppError(QStringLiteral("Playlist address must use http:// or https://"));
    return address;
}

// Entries per part of a streamed parse: small enough that the write starts early and a part's records stay
// a few megabytes, large enough that handing a part over costs nothing noticeable.
constexpr qsizetype kPartEntries = 4096;

// Runs on a thread of its own: loads the text (inflating or checking it), then parses it in parts.
void streamParse(QString sourceId, std::function<QByteArray()> load, M3uPartSink sink,
                 QPromise<qsizetype> started)
{
    bool running = false;
    try {
        const QByteArray text = load();
        M3uParserService::_parseM3uBytes(sourceId, text, kPartEntries, [&](ParsedCatalogBundle &part) {
            if (!running) {
                // Only the last part can lack entries: a playlist without any fails below, before any write.
                if (!hasEntries(part))
                    return true;
                running = true;
                started.addResult(text.size());
                started.finish();
            }
            return sink.part(part);
        });
        if (!running)
            refuseEmpty(text);
        sink.end({});
    } catch (...) {
        if (running) {
            sink.end(std::current_exception());
        } else {
            started.setException(std::current_exception());
            started.finish();
        }
    }
}

} // namespace

QCoro::Task<qsizetype> M3uParserService::streamFromSource(MediaSource source, M3uPartSink sink,
                                                          std::shared_ptr<DownloadBudget> budget)
{
    if (!budget)
        budget = std::make_shared<DownloadBudget>(netTimings().catalogBudgetBytes);
    std::function<QByteArray()> load;
    if (source.type == SourceType::m3uUrl) {
        const QUrl address = playlistAddress(source);
        QByteArray body = co_await download(address, budget);
        load = [body = std::move(body), budget]() mutable {
            return downloadedText(std::exchange(body, {}), *budget);
        };
    } else if (source.type == SourceType::m3uFile && !source.filePath.value_or(QString()).isEmpty()) {
        load = [path = *source.filePath, budget] { return readPlaylistFile(path, *budget); };
    } else {
        throw AppError(QStringLiteral("Not a playlist source"));
    }
    QPromise<qsizetype> started;
    QFuture<qsizetype> first = started.future();
    started.start();
    try {
        // Not the shared pool: the parse waits for the database job, which must never queue behind it.
        std::thread(streamParse, source.id, std::move(load), std::move(sink), std::move(started)).detach();
    } catch (const std::system_error &error) {
        throw AppError(QStringLiteral("Could not start the playlist parse: %1").arg(error.what()));
    }
    co_return co_await first;
}

QCoro::Task<ParsedCatalogBundle> M3uParserService::parseFromSource(MediaSource source,
                                                                   std::shared_ptr<DownloadBudget> budget)
{
    if (!budget)
        budget = std::make_shared<DownloadBudget>(netTimings().catalogBudgetBytes);
    const QString sourceId = source.id;
    if (source.type == SourceType::m3uUrl) {
        const QUrl address = playlistAddress(source);
        const QByteArray body = co_await download(address, budget);
        QFuture<ParsedCatalogBundle> parsed = QtConcurrent::run(parseDownloaded, sourceId, body, budget);
        co_return co_await parsed;
    }
    if (source.type == SourceType::m3uFile) {
        const QString path = source.filePath.value_or(QString());
        if (path.isEmpty())
            co_return ParsedCatalogBundle::emptyAll();
        QFuture<ParsedCatalogBundle> parsed = QtConcurrent::run(parseFile, sourceId, path, budget);
        co_return co_await parsed;
    }
    co_return ParsedCatalogBundle::emptyAll();
}

QUrl M3uParserService::_upgradeM3uPlusIfNeeded(const QUrl &address)
{
    if (!address.hasQuery())
        return address;
    const QString query = address.query(QUrl::FullyEncoded);
    QStringList parts = query.split(u'&');
    bool changed = false;
    const auto decode = [](QStringView part) {
        QByteArray bytes = part.toUtf8();
        bytes.replace('+', ' ');
        return QUrl::fromPercentEncoding(bytes);
    };
    for (QString &part : parts) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0)
            continue;
        const QStringView name = QStringView(part).first(eq);
        if (decode(name).toLower() != u"type" ||
            decode(QStringView(part).sliced(eq + 1)).trimmed().toLower() != u"m3u")
            continue;
        part = name.toString() + QStringLiteral("=m3u_plus");
        changed = true;
    }
    if (!changed)
        return address;
    QUrl upgraded = address;
    upgraded.setQuery(parts.join(u'&'), QUrl::StrictMode);
    return upgraded;
}

} // namespace orvane
