/*
 * Converts the catalogue's value records to and from the column-keyed maps used as SQLite rows,
 * and supplies the text helpers the views show them with. Each record's columns() lists its column
 * names, toMap() writes every field under those names and fromMap() reads them back. When reading,
 * a missing or null column becomes an empty optional or the field's default. Enum fields are
 * stored by name through the Name/FromName pairs, and times as epoch milliseconds. The anonymous
 * helpers are shared by all records, and parseUserAddress and redactedAddress back the address
 * previews built by subtitlePreview.
 */
#include "catalog_models.h"

#include <QUrl>

namespace orvane {
namespace {

// An empty optional becomes an invalid QVariant, which optText below reads back as std::nullopt.
QVariant opt(const OptText &v)
{
    return v ? QVariant(*v) : QVariant();
}

// A missing column (invalid QVariant) and a null value both give std::nullopt; any other value
// goes through toString(), so an empty string stays a present, empty text.
OptText optText(const QVariantMap &row, const QString &column)
{
    const QVariant v = row.value(column);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

// For integer columns that have a default: a missing or null column gives fallback instead of the
// 0 that toLongLong() would return, which matters where the default is 1.
qint64 intOr(const QVariantMap &row, const QString &column, qint64 fallback)
{
    const QVariant v = row.value(column);
    if (!v.isValid() || v.isNull())
        return fallback;
    return v.toLongLong();
}

// For required text columns: a missing or null column reads as an empty string.
QString text(const QVariantMap &row, const QString &column)
{
    return row.value(column).toString();
}

// Host of X: the host of the address; an address that does not parse shows with its credentials masked.
QString hostOf(const OptText &address)
{
    // A missing address is read as empty text; text that does not parse goes to redactedAddress
    // instead, so user info or a password value in it is not shown.
    const QString x = address.value_or(QString());
    const QUrl url = parseUserAddress(x);
    if (!url.isValid())
        return redactedAddress(x);
    return url.host();
}

QString lastPathComponent(const OptText &path)
{
    // No path gives an empty preview.
    if (!path)
        return {};
    // Either separator counts, so Windows and POSIX paths both work. With no separator, cut is -1
    // and mid(0) returns the whole text. "C:\media\list.m3u" gives "list.m3u", and a path ending
    // in a separator gives an empty string.
    const qsizetype cut = std::max(path->lastIndexOf(u'/'), path->lastIndexOf(u'\\'));
    return path->mid(cut + 1);
}

} // namespace

QString sourceTypeName(SourceType type)
{
    switch (type) {
    case SourceType::xtream:
        return QStringLiteral("xtream");
    case SourceType::m3uUrl:
        return QStringLiteral("m3uUrl");
    case SourceType::m3uFile:
        return QStringLiteral("m3uFile");
    case SourceType::videoUrl:
        return QStringLiteral("videoUrl");
    case SourceType::localVideo:
        return QStringLiteral("localVideo");
    }
    // Reached only for a value outside the enumerators; it returns the same name that
    // sourceTypeFromName falls back to.
    return QStringLiteral("m3uUrl");
}

SourceType sourceTypeFromName(const QString &name)
{
    // Matches against each enumerator's name as sourceTypeName writes it, case-sensitively; any
    // other text, including empty text, falls through to m3uUrl.
    for (auto t : {SourceType::xtream, SourceType::m3uUrl, SourceType::m3uFile, SourceType::videoUrl,
                   SourceType::localVideo}) {
        if (sourceTypeName(t) == name)
            return t;
    }
    return SourceType::m3uUrl;
}

QString sourceTypeText(SourceType type)
{
    return QStringLiteral("SourceType.") + sourceTypeName(type);
}

QString catalogKindName(CatalogKind kind)
{
    switch (kind) {
    case CatalogKind::live:
        return QStringLiteral("live");
    case CatalogKind::movie:
        return QStringLiteral("movie");
    case CatalogKind::series:
        return QStringLiteral("series");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("live");
}

CatalogKind catalogKindFromName(const QString &name)
{
    // Only the exact names "movie" and "series" are recognised; "live" and any other text give
    // CatalogKind::live.
    if (name == u"movie")
        return CatalogKind::movie;
    if (name == u"series")
        return CatalogKind::series;
    return CatalogKind::live;
}

QString catalogKindText(CatalogKind kind)
{
    return QStringLiteral("CatalogKind.") + catalogKindName(kind);
}

QString itemKey(CatalogKind kind, const QString &id)
{
    // For example, CatalogKind::series with id "7" gives "series:7".
    return catalogKindName(kind) + u':' + id;
}

qint64 toEpochMs(const QDateTime &time)
{
    return time.toMSecsSinceEpoch();
}

qint64 toEpochMs(std::chrono::system_clock::time_point time)
{
    // Uses floor rather than duration_cast, so a time before the epoch rounds down: -1500
    // microseconds gives -2 ms, where truncation would give -1.
    return std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

QDateTime fromEpochMs(qint64 ms)
{
    // The result is in local time, which formatClock relies on.
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// MediaSource -----------------------------------------------------------------------------------

const QStringList &MediaSource::columns()
{
    // Built once on first call as a function-local static, and listed in the struct's field order.
    static const QStringList c{
        "id",      "name",      "type",    "created_at", "server_url",      "username",      "password",
        "m3u_url", "file_path", "epg_url", "exp_date",   "max_connections", "last_synced_at"};
    return c;
}

QVariantMap MediaSource::toMap() const
{
    // The type is stored by name and times as epoch milliseconds. An unset lastSyncedAt becomes a
    // null value rather than 0, so "never synced" stays distinct from the epoch.
    return {{"id", id},
            {"name", name},
            {"type", sourceTypeName(type)},
            {"created_at", toEpochMs(createdAt)},
            {"server_url", opt(serverUrl)},
            {"username", opt(username)},
            {"password", opt(password)},
            {"m3u_url", opt(m3uUrl)},
            {"file_path", opt(filePath)},
            {"epg_url", opt(epgUrl)},
            {"exp_date", opt(expDate)},
            {"max_connections", opt(maxConnections)},
            {"last_synced_at", lastSyncedAt ? QVariant(toEpochMs(*lastSyncedAt)) : QVariant()}};
}

MediaSource MediaSource::fromMap(const QVariantMap &row)
{
    MediaSource s;
    s.id = text(row, "id");
    s.name = text(row, "name");
    s.type = sourceTypeFromName(text(row, "type"));
    // created_at is read without a null check: a missing value gives 0 ms, which is the epoch.
    s.createdAt = fromEpochMs(row.value("created_at").toLongLong());
    s.serverUrl = optText(row, "server_url");
    s.username = optText(row, "username");
    s.password = optText(row, "password");
    s.m3uUrl = optText(row, "m3u_url");
    s.filePath = optText(row, "file_path");
    s.epgUrl = optText(row, "epg_url");
    s.expDate = optText(row, "exp_date");
    s.maxConnections = optText(row, "max_connections");
    // Unlike created_at, a null or missing last_synced_at leaves the optional empty.
    const QVariant synced = row.value("last_synced_at");
    if (synced.isValid() && !synced.isNull())
        s.lastSyncedAt = fromEpochMs(synced.toLongLong());
    return s;
}

QUrl parseUserAddress(const QString &text)
{
    // Surrounding white space is trimmed first. TolerantMode corrects malformed input instead of
    // failing, but callers must still check isValid(), which is false for empty text.
    return QUrl(text.trimmed(), QUrl::TolerantMode);
}

QString catalogNameKey(QStringView name)
{
    // Fast path: pure ASCII text has no accents or special folds, so plain lower-casing gives the
    // same key as the full route below.
    bool ascii = true;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return name.toString().toLower();
    // NFKD splits an accented letter into its base letter and a combining mark, and maps
    // compatibility forms such as ligatures to plain letters; "É" becomes "E" followed by U+0301.
    const QString decomposed = name.toString().normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const char16_t u = c.unicode();
        if (u >= 0x0300 && u <= 0x036F) // combining accents of Latin, Greek and Cyrillic letters
            continue;
        if (u == 0x00DF || u == 0x1E9E) // ß, ẞ: simple case folding keeps them
            out += u"ss";
        else if (u == 0x0131) // dotless ı (the dotted İ lost its dot above)
            out += u'i';
        else
            out += c;
    }
    // The final case fold turns "Emile" into "emile", the same key the ASCII path gives "EMILE".
    // Characters outside the BMP arrive as surrogate halves, which none of the tests above match,
    // so they pass through unchanged.
    return out.toCaseFolded();
}

QString redactedAddress(const QString &text)
{
    QString out = text;
    // User info: between the scheme's "//" (or the start) and the last "@" before the path.
    const qsizetype schemeEnd = out.indexOf(u"//");
    // Without "//", the authority is taken to start at offset 0, so "user@host" also loses its
    // user info.
    const qsizetype authority = schemeEnd < 0 ? 0 : schemeEnd + 2;
    qsizetype authorityEnd = out.size();
    // The authority ends at the first "/", "?" or "#" after its start, or at the end of the text.
    for (const QChar end : {u'/', u'?', u'#'}) {
        const qsizetype at = out.indexOf(end, authority);
        if (at >= 0)
            authorityEnd = std::min(authorityEnd, at);
    }
    const qsizetype at = out.lastIndexOf(u'@', authorityEnd - 1);
    if (at >= authority)
        out.remove(authority, at + 1 - authority);

    // "password=" values, in the query or wherever such a parameter stands.
    static const QLatin1String kName("password=");
    // The search is case-insensitive, so "Password=" is masked too.
    for (qsizetype from = 0; (from = out.indexOf(kName, from, Qt::CaseInsensitive)) >= 0;) {
        const qsizetype valueStart = from + kName.size();
        // Counts as a parameter name only at the start of the text or right after "?", "&" or ";",
        // so "oldpassword=" is skipped.
        const bool isName = from == 0 || QStringView(u"?&;").contains(out.at(from - 1));
        if (!isName) {
            from = valueStart;
            continue;
        }
        qsizetype valueEnd = valueStart;
        // The value runs to the next "&", "#" or ";", or to the end: "?password=x&a=1" becomes
        // "?password=***&a=1".
        while (valueEnd < out.size() && out.at(valueEnd) != u'&' && out.at(valueEnd) != u'#' &&
               out.at(valueEnd) != u';')
            ++valueEnd;
        out.replace(valueStart, valueEnd - valueStart, QStringLiteral("***"));
        // Resumes after the inserted "***" so the replacement is not scanned again.
        from = valueStart + 3;
    }
    return out;
}

QString MediaSource::subtitlePreview() const
{
    switch (type) {
    case SourceType::xtream:
        // Xtream sources preview as "host • username"; an absent username leaves the text ending
        // in the separator.
        return hostOf(serverUrl) + QStringLiteral(" \u2022 ") + username.value_or(QString());
    case SourceType::m3uUrl:
        return hostOf(m3uUrl);
    case SourceType::videoUrl:
        return hostOf(serverUrl);
    case SourceType::m3uFile:
    case SourceType::localVideo:
        // File-based sources show only the file name, not the full path.
        return lastPathComponent(filePath);
    }
    // Reached only for a value outside the enumerators.
    return {};
}

bool MediaSource::isPlaylist() const
{
    // Only the three catalogue-backed types count; videoUrl and localVideo do not.
    return type == SourceType::xtream || type == SourceType::m3uUrl || type == SourceType::m3uFile;
}

// MediaCategory ---------------------------------------------------------------------------------

const QStringList &MediaCategory::columns()
{
    static const QStringList c{"source_id", "category_id", "kind", "name", "sort_order"};
    return c;
}

QVariantMap MediaCategory::toMap() const
{
    return {{"source_id", sourceId},
            {"category_id", categoryId},
            {"kind", catalogKindName(kind)},
            {"name", name},
            {"sort_order", sortOrder}};
}

MediaCategory MediaCategory::fromMap(const QVariantMap &row)
{
    // Arguments follow the struct's field order; a missing sort_order reads as 0.
    return {text(row, "source_id"), text(row, "category_id"), catalogKindFromName(text(row, "kind")),
            text(row, "name"), intOr(row, "sort_order", 0)};
}

// ChannelItem -----------------------------------------------------------------------------------

const QStringList &ChannelItem::columns()
{
    static const QStringList c{"source_id",  "stream_id", "category_id",    "name",
                               "stream_url", "logo_url",  "epg_channel_id", "channel_number"};
    return c;
}

QVariantMap ChannelItem::toMap() const
{
    return {{"source_id", sourceId},
            {"stream_id", streamId},
            {"category_id", categoryId},
            {"name", name},
            {"stream_url", streamUrl},
            {"logo_url", opt(logoUrl)},
            {"epg_channel_id", opt(epgChannelId)},
            {"channel_number", channelNumber}};
}

ChannelItem ChannelItem::fromMap(const QVariantMap &row)
{
    // A missing channel_number reads as 0; missing text columns read as empty strings.
    return {text(row, "source_id"),         text(row, "stream_id"),
            text(row, "category_id"),       text(row, "name"),
            text(row, "stream_url"),        optText(row, "logo_url"),
            optText(row, "epg_channel_id"), intOr(row, "channel_number", 0)};
}

// VodItem ---------------------------------------------------------------------------------------

const QStringList &VodItem::columns()
{
    static const QStringList c{"source_id",  "stream_id", "category_id",         "name",    "stream_url",
                               "poster_url", "rating",    "container_extension", "added_at"};
    return c;
}

QVariantMap VodItem::toMap() const
{
    return {{"source_id", sourceId},     {"stream_id", streamId},
            {"category_id", categoryId}, {"name", name},
            {"stream_url", streamUrl},   {"poster_url", opt(posterUrl)},
            {"rating", opt(rating)},     {"container_extension", opt(containerExtension)},
            {"added_at", addedAt}};
}

VodItem VodItem::fromMap(const QVariantMap &row)
{
    return {text(row, "source_id"),   text(row, "stream_id"),
            text(row, "category_id"), text(row, "name"),
            text(row, "stream_url"),  optText(row, "poster_url"),
            optText(row, "rating"),   optText(row, "container_extension"),
            intOr(row, "added_at", 0)};
}

// SeriesItem ------------------------------------------------------------------------------------

const QStringList &SeriesItem::columns()
{
    static const QStringList c{"source_id",  "series_id",    "category_id", "name",
                               "poster_url", "backdrop_url", "plot",        "cast_info",
                               "genre",      "release_date", "rating",      "last_modified"};
    return c;
}

QVariantMap SeriesItem::toMap() const
{
    return {{"source_id", sourceId},
            {"series_id", seriesId},
            {"category_id", categoryId},
            {"name", name},
            {"poster_url", opt(posterUrl)},
            {"backdrop_url", opt(backdropUrl)},
            {"plot", opt(plot)},
            {"cast_info", opt(castInfo)},
            {"genre", opt(genre)},
            {"release_date", opt(releaseDate)},
            {"rating", opt(rating)},
            {"last_modified", lastModified}};
}

SeriesItem SeriesItem::fromMap(const QVariantMap &row)
{
    return {text(row, "source_id"),     text(row, "series_id"),
            text(row, "category_id"),   text(row, "name"),
            optText(row, "poster_url"), optText(row, "backdrop_url"),
            optText(row, "plot"),       optText(row, "cast_info"),
            optText(row, "genre"),      optText(row, "release_date"),
            optText(row, "rating"),     intOr(row, "last_modified", 0)};
}

// M3uEpisodeRecord ------------------------------------------------------------------------------

const QStringList &M3uEpisodeRecord::columns()
{
    static const QStringList c{"source_id",      "series_id", "episode_id", "season_number",
                               "episode_number", "title",     "stream_url", "thumbnail_url"};
    return c;
}

QVariantMap M3uEpisodeRecord::toMap() const
{
    return {{"source_id", sourceId},           {"series_id", seriesId},
            {"episode_id", episodeId},         {"season_number", seasonNumber},
            {"episode_number", episodeNumber}, {"title", title},
            {"stream_url", streamUrl},         {"thumbnail_url", opt(thumbnailUrl)}};
}

M3uEpisodeRecord M3uEpisodeRecord::fromMap(const QVariantMap &row)
{
    // Missing season and episode numbers read as 1, matching the struct's defaults, rather than 0.
    return {text(row, "source_id"),         text(row, "series_id"),          text(row, "episode_id"),
            intOr(row, "season_number", 1), intOr(row, "episode_number", 1), text(row, "title"),
            text(row, "stream_url"),        optText(row, "thumbnail_url")};
}

// FavoriteItem ----------------------------------------------------------------------------------

const QStringList &FavoriteItem::columns()
{
    static const QStringList c{"source_id",  "kind",       "item_id",   "title",
                               "stream_url", "poster_url", "created_at"};
    return c;
}

QVariantMap FavoriteItem::toMap() const
{
    return {{"source_id", sourceId},
            {"kind", catalogKindName(kind)},
            {"item_id", itemId},
            {"title", title},
            {"stream_url", streamUrl},
            {"poster_url", opt(posterUrl)},
            {"created_at", toEpochMs(createdAt)}};
}

FavoriteItem FavoriteItem::fromMap(const QVariantMap &row)
{
    // Braced initialisation follows the field order, where createdAt comes before posterUrl, not
    // the column order. A missing created_at gives the epoch.
    return {text(row, "source_id"),    catalogKindFromName(text(row, "kind")),
            text(row, "item_id"),      text(row, "title"),
            text(row, "stream_url"),   fromEpochMs(row.value("created_at").toLongLong()),
            optText(row, "poster_url")};
}

// WatchHistoryItem ------------------------------------------------------------------------------

const QStringList &WatchHistoryItem::columns()
{
    static const QStringList c{"source_id",  "kind",       "item_id",     "title",       "subtitle",
                               "stream_url", "poster_url", "position_ms", "duration_ms", "updated_at"};
    return c;
}

QVariantMap WatchHistoryItem::toMap() const
{
    return {{"source_id", sourceId},
            {"kind", catalogKindName(kind)},
            {"item_id", itemId},
            {"title", title},
            {"subtitle", opt(subtitle)},
            {"stream_url", streamUrl},
            {"poster_url", opt(posterUrl)},
            {"position_ms", positionMs},
            {"duration_ms", durationMs},
            {"updated_at", toEpochMs(updatedAt)}};
}

WatchHistoryItem WatchHistoryItem::fromMap(const QVariantMap &row)
{
    // As with FavoriteItem, arguments follow the field order: positionMs, durationMs and updatedAt
    // come before subtitle and posterUrl.
    return {text(row, "source_id"),       catalogKindFromName(text(row, "kind")),
            text(row, "item_id"),         text(row, "title"),
            text(row, "stream_url"),      intOr(row, "position_ms", 0),
            intOr(row, "duration_ms", 0), fromEpochMs(row.value("updated_at").toLongLong()),
            optText(row, "subtitle"),     optText(row, "poster_url")};
}

// Bundle ----------------------------------------------------------------------------------------

ParsedCatalogBundle ParsedCatalogBundle::emptyAll()
{
    // In a default bundle every has-flag is false; here all three flags are set while every list
    // stays empty.
    ParsedCatalogBundle b;
    b.hasLive = b.hasMovies = b.hasSeries = true;
    return b;
}

// EpgProgram ------------------------------------------------------------------------------------

const QStringList &EpgProgram::columns()
{
    static const QStringList c{"source_id", "channel_id", "start_ms", "stop_ms", "title", "description"};
    return c;
}

QVariantMap EpgProgram::toMap() const
{
    return {{"source_id", sourceId}, {"channel_id", channelId}, {"start_ms", startMs},
            {"stop_ms", stopMs},     {"title", title},          {"description", opt(description)}};
}

EpgProgram EpgProgram::fromMap(const QVariantMap &row)
{
    // start_ms and stop_ms use toLongLong directly, so a missing value reads as 0.
    return {text(row, "source_id"),
            text(row, "channel_id"),
            row.value("start_ms").toLongLong(),
            row.value("stop_ms").toLongLong(),
            text(row, "title"),
            optText(row, "description")};
}

QString EpgProgram::normalizeId(const QString &id)
{
    // Trimmed and lower-cased, so " News.One " and "news.one" give the same id.
    return id.trimmed().toLower();
}

double EpgProgram::progressAt(qint64 nowMs) const
{
    const qint64 span = stopMs - startMs;
    // A zero or negative span yields 0 instead of dividing by zero.
    if (span <= 0)
        return 0.0;
    // Example: start 1000, stop 3000 and now 2500 give 1500/2000 = 0.75. Times before the start or
    // after the stop clamp to 0 or 1.
    const double p = double(nowMs - startMs) / double(span);
    return std::clamp(p, 0.0, 1.0);
}

QString shortenForDisplay(const QString &text, qsizetype limit)
{
    // Text within the limit is returned unchanged, without an ellipsis.
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    // If the last kept unit is the first half of a surrogate pair, the cut moves back one so the
    // pair is dropped whole. With limit 5 and a high surrogate at index 4, 4 units are kept, plus
    // the ellipsis.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString formatClock(qint64 ms)
{
    // Formats in local time with a 24-hour clock.
    return fromEpochMs(ms).toString(QStringLiteral("HH:mm"));
}

QString formatClockRange(const EpgProgram &program)
{
    return formatClock(program.startMs) + QStringLiteral(" \u2013 ") + formatClock(program.stopMs);
}

} // namespace orvane
