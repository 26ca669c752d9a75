/*
 * Builds the requests for a channel or an episode and turns an address into what the engine opens:
 * credentials are completed through the Xtream service, and local paths are resolved only when the
 * request allows picked files.
 */
#include "playback_request.h"

#include "xtream_api_service.h"

#include <QDir>
#include <QUrl>

namespace orvane {

PlaybackRequest PlaybackRequest::forChannel(const ChannelItem &channel, const QList<ChannelItem> &channels)
{
    PlaybackRequest r;
    r.sourceId = channel.sourceId;
    r.kind = CatalogKind::live;
    r.itemId = channel.streamId;
    r.title = channel.name;
    r.streamUrl = channel.streamUrl;
    r.posterUrl = channel.logoUrl.value_or(QString());
    r.channels = channels;
    r.epgChannelId = channel.epgChannelId.value_or(QString());
    return r;
}

QString PlaybackRequest::episodeKey(const QString &seriesId, const QString &episodeId)
{
    // Example: series "42" with episode "7" gives "42_7".
    return seriesId + u'_' + episodeId;
}

QString PlaybackRequest::episodeLine(qint64 season, qint64 episode, const QString &title)
{
    // Padding never cuts digits: season 123 gives "S123".
    return QStringLiteral("S%1E%2 \u00b7 %3")
        .arg(season, 2, 10, QLatin1Char('0'))
        .arg(episode, 2, 10, QLatin1Char('0'))
        .arg(title);
}

PlaybackRequest PlaybackRequest::forEpisode(const PlaybackRequest &series, int index,
                                            const QString &fallbackPoster)
{
    // index must be a valid position in series.episodes.
    const EpisodeItem &e = series.episodes.at(index);
    PlaybackRequest r;
    r.sourceId = series.sourceId;
    r.kind = CatalogKind::series;
    r.itemId = episodeKey(series.seriesId, e.id);
    r.title = series.title;
    r.streamUrl = e.streamUrl;
    r.subtitle = episodeLine(e.season, e.episodeNum, e.title);
    // An absent or empty thumbnail falls back to fallbackPoster.
    r.posterUrl = e.thumbnailUrl.value_or(QString()).isEmpty() ? fallbackPoster : *e.thumbnailUrl;
    r.seriesId = series.seriesId;
    r.episodes = series.episodes;
    r.episodeIndex = index;
    // The file permission and the playlist folder carry over, so relative episode entries stay
    // openable.
    r.userPickedFile = series.userPickedFile;
    r.localPlaylistDir = series.localPlaylistDir;
    return r;
}

QString PlaybackRequest::openableAddress(const QString &address) const
{
    if (!userPickedFile)
        return address;
    const QString trimmed = address.trimmed();
    if (trimmed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(trimmed);
        return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : address;
    }
    // Network addresses, absolute paths and requests without a playlist folder pass unchanged;
    // e.g. folder "/m" with "a/../b.ts" gives "/m/b.ts".
    if (trimmed.contains(QLatin1String("://")) || localPlaylistDir.isEmpty() ||
        !QDir::isRelativePath(trimmed))
        return address;
    return QDir::cleanPath(QDir(localPlaylistDir).absoluteFilePath(trimmed));
}

QString StreamCredentials::complete(const QString &address) const
{
    return XtreamApiService::completeStreamUrl(address, username, password);
}

} // namespace orvane
