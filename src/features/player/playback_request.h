#pragma once

#include "catalog_models.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace orvane {

// What to play and what the player may switch to. Built by the screens, replaced by the player on a
// channel or episode switch, never stored. `streamUrl` keeps the stored form (credential markers).
struct PlaybackRequest
{
    QString sourceId;
    CatalogKind kind = CatalogKind::live;
    QString itemId;
    QString title;
    QString streamUrl;
    QString subtitle;
    QString posterUrl;
    QList<ChannelItem> channels; // live: the list the channel was picked from
    QString epgChannelId;        // live
    QString seriesId;            // episodes
    QList<EpisodeItem> episodes; // episodes: the season, in display order
    std::optional<int> episodeIndex;
    // Local files may be opened: one the user named on the command line, or the entries of a playlist
    // the user picked from disk. No other local path is ever opened (a downloaded playlist's included).
    bool userPickedFile = false;
    // The folder of that picked playlist: its relative entries are relative to it.
    QString localPlaylistDir;

    bool isLive() const { return kind == CatalogKind::live; }
    // The address to hand to the engine: with local files allowed, a "file:" address or a path relative
    // to the playlist becomes an absolute path; anything else is returned unchanged.
    QString openableAddress(const QString &address) const;

    static PlaybackRequest forChannel(const ChannelItem &channel, const QList<ChannelItem> &channels);
    // The history key of an episode, shared by the series screen and the player's episode switch.
    static QString episodeKey(const QString &seriesId, const QString &episodeId);
    // "S01E02 · Pilot".
    static QString episodeLine(qint64 season, qint64 episode, const QString &title);
    static PlaybackRequest forEpisode(const PlaybackRequest &series, int index,
                                      const QString &fallbackPoster);
};

// The source's credentials, applied to every address just before it is opened.
struct StreamCredentials
{
    QString username;
    QString password;
    QString complete(const QString &address) const;
};

// Carries a request to the player page through the navigator without copying its lists into QML.
// Owned by the launcher for as long as the page is open.
class PlaybackSession : public QObject
{
    Q_OBJECT

  public:
    PlaybackSession(PlaybackRequest request, qint64 resumePositionMs, StreamCredentials credentials,
                    QObject *parent = nullptr)
        : QObject(parent), request(std::move(request)), resumePositionMs(resumePositionMs),
          credentials(std::move(credentials))
    {
    }

    const PlaybackRequest request;
    const qint64 resumePositionMs;
    const StreamCredentials credentials;
};

} // namespace orvane
