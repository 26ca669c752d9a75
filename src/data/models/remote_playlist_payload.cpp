#include "remote_playlist_payload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvane {

namespace {

std::optional<QString> trimmedField(const QJsonObject &json, const char *key)
{
    if (auto text = jsonScalarText(json.value(QLatin1String(key))))
        return text->trimmed();
    return std::nullopt;
}

} // namespace

bool RemotePlaylistPayload::isXtream() const
{
    return type.toLower() == QLatin1String("xtream");
}

std::optional<RemotePlaylistPayload> RemotePlaylistPayload::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // Some providers send the id as a number; an object or list as id names nothing and drops the record.
    const std::optional<QString> id = jsonScalarText(object.value(QLatin1String("id")));
    if (!id || id->isEmpty())
        return std::nullopt;
    RemotePlaylistPayload record;
    record.id = *id;
    if (auto name = trimmedField(object, "name"))
        record.name = *name;
    if (auto type = trimmedField(object, "type"))
        record.type = *type;
    record.serverUrl = trimmedField(object, "server_url");
    record.username = trimmedField(object, "username");
    record.password = trimmedField(object, "password");
    record.m3uUrl = trimmedField(object, "m3u_url");
    record.epgUrl = trimmedField(object, "epg_url");
    return record;
}

RemoteDocument parseRemoteDocument(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return {};
    return parseRemoteDocument(json.object());
}

RemoteDocument parseRemoteDocument(const QJsonObject &root)
{
    RemoteDocument document;
    const QJsonValue playlists = root.value(QLatin1String("playlists"));
    if (playlists.isArray()) {
        QList<RemotePlaylistPayload> records;
        for (const QJsonValue &element : playlists.toArray()) {
            if (auto record = RemotePlaylistPayload::fromJson(element))
                records.append(std::move(*record));
        }
        document.playlists = std::move(records);
    }
    document.update = AppUpdateInfo::acceptedFromJson(root.value(QLatin1String("windows_update")));
    return document;
}

} // namespace orvane
