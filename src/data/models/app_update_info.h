#pragma once

#include <QString>

#include <optional>

namespace orvane {

// The running application's version.
inline constexpr auto currentAppVersion = "1.2.1";

// The update record found under "windows_update" in the remote document (read by remote_document in the
// services layer).
struct AppUpdateInfo
{
    QString latestVersion;
    QString packageUrl;
    std::optional<QString> releaseNotes;
    bool mandatory = false;
    std::optional<QString> sha256;

    // The record is offered only when this holds: an https package address, a 64-digit hex digest and a
    // version newer than currentAppVersion.
    bool isAcceptable() const;
    // Dotted decimal comparison; "+build" ignored, non-numeric pieces count as 0, missing pieces as 0.
    static bool _isNewerVersion(const QString &candidate, const QString &current = currentAppVersion);

    bool operator==(const AppUpdateInfo &) const = default;
};

} // namespace orvane
