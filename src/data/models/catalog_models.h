#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <optional>

// Immutable value records shared by every layer. Row forms use the SQLite column names.
namespace orvane {
Q_NAMESPACE

using OptText = std::optional<QString>;

enum class SourceType { xtream, m3uUrl, m3uFile, videoUrl, localVideo };
Q_ENUM_NS(SourceType)

enum class CatalogKind { live, movie, series };
Q_ENUM_NS(CatalogKind)

QString sourceTypeName(SourceType type);
SourceType sourceTypeFromName(const QString &name); // case-sensitive, unknown -> m3uUrl
QString sourceTypeText(SourceType type);            // "SourceType.xtream"

QString catalogKindName(CatalogKind kind);
CatalogKind catalogKindFromName(const QString &name); // unknown -> live
QString catalogKindText(CatalogKind kind);            // "CatalogKind.live"

// "movie:42"; the key form of favourites and category locks.
QString itemKey(CatalogKind kind, const QString &id);

// Milliseconds since the epoch, rounded towards negative infinity.
qint64 toEpochMs(const QDateTime &time);
qint64 toEpochMs(std::chrono::system_clock::time_point time);
QDateTime fromEpochMs(qint64 ms);

// An address the user typed or pasted, read as a browser reads it: surrounding white space removed, and
// characters that may not stand in an address (a space, "|", quotes, a lone "%") percent-encoded rather
// than refused. Check the result with isValid().
QUrl parseUserAddress(const QString &text);
// The text of an address with its credentials masked, for showing where the address itself must be shown:
// the user info before "@" is dropped and every "password" query value becomes "***". Works on text that
// does not parse as an address too.
QString redactedAddress(const QString &text);

// The key a movie or series name is searched and sorted A-Z by: compatibility-decomposed, the accents of
// Latin, Greek and Cyrillic letters dropped, and case-folded with Unicode rules (ß as "ss", the Turkish
// dotted and dotless i as "i"). "Émile", "EMILE" and "émile" share one key; a search text goes through the
// same function.
QString catalogNameKey(QStringView name);

struct MediaSource
{
    QString id;
    QString name;
    SourceType type = SourceType::m3uUrl;
    QDateTime createdAt;
    OptText serverUrl;
    OptText username;
    OptText password;
    OptText m3uUrl;
    OptText filePath;
    OptText epgUrl;
    OptText expDate;
    OptText maxConnections;
    std::optional<QDateTime> lastSyncedAt;

    static const QStringList &columns();
    QVariantMap toMap() const;
    static MediaSource fromMap(const QVariantMap &row);
    QString subtitlePreview() const;
    bool isPlaylist() const;
    bool operator==(const MediaSource &) const = default;
};

struct MediaCategory
{
    QString sourceId;
    QString categoryId;
    CatalogKind kind = CatalogKind::live;
    QString name;
    qint64 sortOrder = 0;

    static const QStringList &columns();
    QVariantMap toMap() const;
    static MediaCategory fromMap(const QVariantMap &row);
    bool operator==(const MediaCategory &) const = default;
};

struct ChannelItem
{
    QString sourceId;
    QString streamId;
    QString categoryId;
    QString name;
    QString streamUrl;
    OptText logoUrl;
    OptText epgChannelId;
    qint64 channelNumber = 0;

    static const QStringList &columns();
    QVariantMap toMap() const;
    static ChannelItem fromMap(const QVariantMap &row);
    bool operator==(const ChannelItem &) const = default;
};

struct VodItem
{
    QString sourceId;
    QString streamId;
    QString categoryId;
    QString name;
    QString streamUrl;
    OptText posterUrl;
    OptText rating;
    OptText containerExtension;
    qint64 addedAt = 0;

    static const QStringList &columns();
    QVariantMap toMap() const;
    static VodItem fromMap(const QVariantMap &row);
    bool operator==(const VodItem &) const = default;
};

struct SeriesItem
{
    QString sourceId;
    QString seriesId;
    QString categoryId;
    QString name;
    OptText posterUrl;
    OptText backdropUrl;
    OptText plot;
    OptText castInfo;
    OptText genre;
    OptText releaseDate;
    OptText rating;
    qint64 lastModified = 0;

    static const QStringList &columns();
    QVariantMap toMap() const;
    static SeriesItem fromMap(const QVariantMap &row);
    bool operator==(const SeriesItem &) const = default;
};

struct M3uEpisodeRecord
{
    QString sourceId;
    QString seriesId;
    QString episodeId;
    qint64 seasonNumber = 1;
    qint64 episodeNumber = 1;
    QString title;
    QString streamUrl;
    OptText thumbnailUrl;

    static const QStringList &columns();
    QVariantMap toMap() const;
    static M3uEpisodeRecord fromMap(const QVariantMap &row);
    bool operator==(const M3uEpisodeRecord &) const = default;
};

struct FavoriteItem
{
    QString sourceId;
    CatalogKind kind = CatalogKind::live;
    QString itemId;
    QString title;
    QString streamUrl;
    QDateTime createdAt;
    OptText posterUrl;

    static const QStringList &columns(); // toMap order
    QVariantMap toMap() const;
    static FavoriteItem fromMap(const QVariantMap &row);
    QString key() const { return itemKey(kind, itemId); }
    bool operator==(const FavoriteItem &) const = default;
};

struct WatchHistoryItem
{
    QString sourceId;
    CatalogKind kind = CatalogKind::live;
    QString itemId;
    QString title;
    QString streamUrl;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    QDateTime updatedAt;
    OptText subtitle;
    OptText posterUrl;

    static const QStringList &columns(); // toMap order
    QVariantMap toMap() const;
    static WatchHistoryItem fromMap(const QVariantMap &row);
    bool operator==(const WatchHistoryItem &) const = default;
};

struct CatalogCounts
{
    qint64 live = 0;
    qint64 movies = 0;
    qint64 series = 0;

    static constexpr CatalogCounts zero() { return {}; }
    qint64 total() const { return live + movies + series; }
    bool operator==(const CatalogCounts &) const = default;
};

struct ParsedCatalogBundle
{
    QList<MediaCategory> categories;
    QList<ChannelItem> channels;
    QList<VodItem> movies;
    QList<SeriesItem> series;
    QList<M3uEpisodeRecord> episodes;
    bool hasLive = false;
    bool hasMovies = false;
    bool hasSeries = false;

    // Nothing to read: every section emptied.
    static ParsedCatalogBundle emptyAll();
};

struct EpgProgram
{
    QString sourceId;
    QString channelId; // normalised
    qint64 startMs = 0;
    qint64 stopMs = 0;
    QString title;
    OptText description;

    static const QStringList &columns();
    QVariantMap toMap() const;
    static EpgProgram fromMap(const QVariantMap &row);
    static QString normalizeId(const QString &id);
    double progressAt(qint64 nowMs) const;
    bool operator==(const EpgProgram &) const = default;
};

struct NowNext
{
    std::optional<EpgProgram> now;
    std::optional<EpgProgram> next;
    bool operator==(const NowNext &) const = default;
};

struct VodDetail
{
    OptText plot;
    OptText genre;
    OptText director;
    OptText cast;
    OptText releaseDate;
    OptText duration;
    OptText backdropUrl;
    bool operator==(const VodDetail &) const = default;
};

struct EpisodeItem
{
    QString id;
    qint64 season = 1;
    qint64 episodeNum = 1;
    QString title;
    QString streamUrl;
    OptText thumbnailUrl;
    OptText duration;
    bool operator==(const EpisodeItem &) const = default;
};

struct SeriesDetail
{
    QMap<qint64, QList<EpisodeItem>> seasons; // ascending season numbers
    bool operator==(const SeriesDetail &) const = default;
};

struct XtreamValidationResult
{
    bool ok = false;
    OptText error;
    OptText expDate;
    OptText maxConnections;
    OptText serverUrl;
    bool operator==(const XtreamValidationResult &) const = default;
};

// "07:05" in local time.
QString formatClock(qint64 ms);
// At most `limit` characters of catalogue text for a view, followed by "…" when cut; never half a surrogate
// pair. Servers send 64 KiB titles, and laying one out stalls a frame.
QString shortenForDisplay(const QString &text, qsizetype limit);
// "07:05 – 08:00"
QString formatClockRange(const EpgProgram &program);

} // namespace orvane
