#include "app_update_info.h"

#include <QJsonValue>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <algorithm>

namespace orvane {

namespace {

bool isHexDigest(const QString &text)
{
    const auto isHex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    };
    return text.size() == 64 && std::all_of(text.begin(), text.end(), isHex);
}

QList<qint64> versionNumbers(const QString &version)
{
    QList<qint64> numbers;
    for (const QString &piece : version.section(u'+', 0, 0).split(u'.')) {
        bool ok = false;
        const qint64 number = piece.trimmed().toLongLong(&ok);
        numbers.append(ok ? number : 0);
    }
    return numbers;
}

std::optional<QString> trimmedText(const QJsonValue &value)
{
    if (auto text = jsonScalarText(value))
        return text->trimmed();
    return std::nullopt;
}

} // namespace

std::optional<QString> jsonScalarText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // QVariant gives the shortest form and drops ".0" of whole numbers.
        return value.toVariant().toString();
    default:
        return std::nullopt;
    }
}

AppUpdateInfo AppUpdateInfo::fromJson(const QJsonObject &json)
{
    AppUpdateInfo info;
    info.latestVersion = trimmedText(json.value(QLatin1String("latest_version"))).value_or(QString());
    const QJsonValue apkUrl = json.value(QLatin1String("apk_url"));
    const QJsonValue packageUrl =
        apkUrl.isUndefined() || apkUrl.isNull() ? json.value(QLatin1String("zip_url")) : apkUrl;
    info.packageUrl = trimmedText(packageUrl).value_or(QString());
    info.releaseNotes = trimmedText(json.value(QLatin1String("release_notes")));
    const QJsonValue mandatory = json.value(QLatin1String("mandatory"));
    info.mandatory =
        (mandatory.isBool() && mandatory.toBool()) || (mandatory.isDouble() && mandatory.toDouble() == 1);
    info.sha256 = trimmedText(json.value(QLatin1String("sha256")));
    return info;
}

bool AppUpdateInfo::isAcceptable() const
{
    if (packageUrl.isEmpty() || !sha256 || !isHexDigest(*sha256))
        return false;
    const QUrl url(packageUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    return _isNewerVersion(latestVersion);
}

std::optional<AppUpdateInfo> AppUpdateInfo::acceptedFromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    AppUpdateInfo info = fromJson(json.toObject());
    if (!info.isAcceptable())
        return std::nullopt;
    return info;
}

bool AppUpdateInfo::_isNewerVersion(const QString &candidate, const QString &current)
{
    const QList<qint64> a = versionNumbers(candidate);
    const QList<qint64> b = versionNumbers(current);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

} // namespace orvane
