#pragma once

#include "app_update_info.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// One playlist record of the remote document.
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
    // nullopt for a value that is not an object, and for an id that is missing, null, empty or not a scalar.
    static std::optional<RemotePlaylistPayload> fromJson(const QJsonValue &json);

    bool operator==(const RemotePlaylistPayload &) const = default;
};

struct RemoteDocument
{
    // nullopt when "playlists" is missing, null or not a list: only a real list is reconciled.
    std::optional<QList<RemotePlaylistPayload>> playlists;
    // Only an acceptable update record is kept.
    std::optional<AppUpdateInfo> update;
};

// Never fails: a body that is not a JSON object gives an empty document.
RemoteDocument parseRemoteDocument(const QByteArray &body);
RemoteDocument parseRemoteDocument(const QJsonObject &root);

} // namespace orvane
