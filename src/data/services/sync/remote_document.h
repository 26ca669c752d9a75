#pragma once

#include "app_update_info.h"
#include "json_reader.h"
#include "remote_playlist_payload.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Reading of the remote document with the same JSON reader as the panel answers: one number outside the
// double range (1e400) no longer fails the whole document, and numbers keep their written form.
namespace orvane {

// nullopt when the body is not a JSON object: the fetch counts as failed and changes nothing.
std::optional<RemoteDocument> parseRemoteDocument(const QByteArray &body);

// nullopt for a value that is not an object, and for an id that is missing, null, empty or not a scalar.
std::optional<RemotePlaylistPayload> remotePlaylistFromJson(json::Value value);

// The members of an update record (a value that is not an object gives empty fields).
AppUpdateInfo updateInfoFromJson(json::Value value);
// updateInfoFromJson followed by isAcceptable; nullopt for anything that is not an acceptable record.
std::optional<AppUpdateInfo> acceptedUpdateFromJson(json::Value value);

// A JSON scalar as text (numbers as json::numberText gives them: 7 -> "7", 7.5 -> "7.5"); nullopt for
// absent, null, objects and lists.
std::optional<QString> jsonScalarText(json::Value value);

} // namespace orvane
