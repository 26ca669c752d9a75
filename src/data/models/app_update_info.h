#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace orvane {

// The running application's version.
inline constexpr auto currentAppVersion = "1.2.1";

// The update record found under "windows_update" in the remote document.
struct AppUpdateInfo
{
    QString latestVersion;
    QString packageUrl;
    std::optional<QString> releaseNotes;
    bool mandatory = false;
    std::optional<QString> sha256;

    static AppUpdateInfo fromJson(const QJsonObject &json);
    // The record is offered only when this holds: an https package address, a 64-digit hex digest and a
    // version newer than currentAppVersion.
    bool isAcceptable() const;
    // fromJson followed by isAcceptable; nullopt for anything that is not an acceptable record.
    static std::optional<AppUpdateInfo> acceptedFromJson(const QJsonValue &json);

    // Dotted decimal comparison; "+build" ignored, non-numeric pieces count as 0, missing pieces as 0.
    static bool _isNewerVersion(const QString &candidate, const QString &current = currentAppVersion);

    bool operator==(const AppUpdateInfo &) const = default;
};

// A JSON scalar as text (numbers in shortest form, 7 -> "7"); nullopt for absent, null, objects and lists.
std::optional<QString> jsonScalarText(const QJsonValue &value);

} // namespace orvane
