#pragma once

#include "app_update_info.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// One playlist record of the remote document (read by remote_document in the services layer).
struct RemotePlaylistPayload
{
    QString id; // not trimmed
    QString name = QStringLiteral("TV Playlist");
    QString type = QStringLiteral("xtream");
    std::optional<QString> serverUrl;
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> m3uUrl;
    std::optional<QString> epgUrl;

    bool isXtream() const; // "type" lower-cased equals "xtream"

    bool operator==(const RemotePlaylistPayload &) const = default;
};

struct RemoteDocument
{
    // nullopt when "playlists" is missing, null or not a list: only a real list is reconciled.
    std::optional<QList<RemotePlaylistPayload>> playlists;
    // Only an acceptable update record is kept.
    std::optional<AppUpdateInfo> update;
};

} // namespace orvane
