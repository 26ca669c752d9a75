/*
 * Turns a downloaded JSON body into a RemoteDocument. parseRemoteDocument parses the whole tree
 * once and keeps a playlist list only when "playlists" is an array, passing each element through
 * remotePlaylistFromJson, which drops records without a usable id. The "windows_update" member
 * goes through updateInfoFromJson and then isAcceptable, so an unacceptable record becomes no
 * update at all. Scalars of every kind are read through jsonScalarText, so strings, booleans and
 * numbers all reach the records as text.
 */
#include "remote_document.h"

#include <charconv>

namespace orvane {

namespace {

// A member that is absent, null, an object or a list gives nullopt. A scalar gives its text with
// white space trimmed at both ends.
std::optional<QString> trimmedField(json::Value object, std::string_view key)
{
    if (auto text = jsonScalarText(object[key]))
        return text->trimmed();
    return std::nullopt;
}

bool isMissingOrNull(json::Value value)
{
    return value.type() == json::Type::Missing || value.type() == json::Type::Null;
}

// True only for a Number token whose whole text parses as a double equal to 1, so "1", "1.0" and
// "1e0" count. The string "1" is a String and does not count.
bool isNumberOne(json::Value value)
{
    if (value.type() != json::Type::Number)
        return false;
    const std::string_view token = value.text();
    double number = 0;
    // The end check rejects a token that parses only in part. A token outside the double range
    // reports an error and counts as not one.
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), number);
    return error == std::errc() && end == token.data() + token.size() && number == 1;
}

} // namespace

std::optional<QString> jsonScalarText(json::Value value)
{
    switch (value.type()) {
    case json::Type::String: {
        const std::string_view text = value.text();
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    case json::Type::Bool:
        return value.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    case json::Type::Number:
        return json::numberText(value.text());
    default:
        return std::nullopt;
    }
}

std::optional<RemotePlaylistPayload> remotePlaylistFromJson(json::Value value)
{
    if (!value.isObject())
        return std::nullopt;
    // Some providers send the id as a number; an object or list as id names nothing and drops the record.
    const std::optional<QString> id = jsonScalarText(value["id"]);
    if (!id || id->isEmpty())
        return std::nullopt;
    RemotePlaylistPayload record;
    record.id = *id;
    // Name and type become empty strings when absent. The connection fields below stay nullopt
    // when absent, while a present but blank field becomes an empty string.
    if (auto name = trimmedField(value, "name"))
        record.name = *name;
    if (auto type = trimmedField(value, "type"))
        record.type = *type;
    record.serverUrl = trimmedField(value, "server_url");
    record.username = trimmedField(value, "username");
    record.password = trimmedField(value, "password");
    record.m3uUrl = trimmedField(value, "m3u_url");
    record.epgUrl = trimmedField(value, "epg_url");
    return record;
}

AppUpdateInfo updateInfoFromJson(json::Value value)
{
    AppUpdateInfo info;
    info.latestVersion = trimmedField(value, "latest_version").value_or(QString());
    const json::Value apkUrl = value["apk_url"];
    // The package address falls back to "zip_url" only when "apk_url" is absent or null. An
    // "apk_url" that is an object or list gives an empty address, not the fallback.
    info.packageUrl =
        jsonScalarText(isMissingOrNull(apkUrl) ? value["zip_url"] : apkUrl).value_or(QString()).trimmed();
    info.releaseNotes = trimmedField(value, "release_notes");
    const json::Value mandatory = value["mandatory"];
    // Only boolean true or a number equal to 1 makes the update mandatory. Strings such as "1" or
    // "true" leave it false.
    info.mandatory = (mandatory.type() == json::Type::Bool && mandatory.boolean()) || isNumberOne(mandatory);
    info.sha256 = trimmedField(value, "sha256");
    return info;
}

std::optional<AppUpdateInfo> acceptedUpdateFromJson(json::Value value)
{
    if (!value.isObject())
        return std::nullopt;
    AppUpdateInfo info = updateInfoFromJson(value);
    if (!info.isAcceptable())
        return std::nullopt;
    return info;
}

std::optional<RemoteDocument> parseRemoteDocument(const QByteArray &body)
{
    const std::optional<json::Tree> tree = json::parseDocument(body);
    if (!tree)
        return std::nullopt;
    const json::Value root = tree->root();
    if (!root.isObject())
        return std::nullopt;
    RemoteDocument document;
    // Only a real list is reconciled: anything else says nothing about the playlists.
    const json::Value playlists = root["playlists"];
    if (playlists.isArray()) {
        QList<RemotePlaylistPayload> records;
        // Walks the array's children in order, and an element that gives no record is skipped, so
        // one bad entry does not drop the others. An empty array still yields an empty list, which
        // differs from having no list.
        for (json::Value element = playlists.firstChild(); !element.isMissing();
             element = element.nextSibling()) {
            if (auto record = remotePlaylistFromJson(element))
                records.append(std::move(*record));
        }
        document.playlists = std::move(records);
    }
    // An absent or rejected update member leaves document.update as nullopt without failing the
    // document.
    document.update = acceptedUpdateFromJson(root["windows_update"]);
    return document;
}

} // namespace orvane
