/*
 * Accepts an update only when it carries a 64-digit hexadecimal SHA-256, an https package address
 * with a host, and a newer version. Versions are compared number by number over their
 * dot-separated pieces.
 */
#include "app_update_info.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace orvane {

namespace {

bool isHexDigest(const QString &text)
{
    const auto isHex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    };
    // 64 hex digits are the 256-bit digest, and either letter case is accepted.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), isHex);
}

QList<qint64> versionNumbers(const QString &version)
{
    QList<qint64> numbers;
    // The build part after "+" is dropped, and a piece that is not a number counts as 0:
    // "1.10.2+5" gives [1, 10, 2], and "1.x" gives [1, 0].
    for (const QString &piece : version.section(u'+', 0, 0).split(u'.')) {
        bool ok = false;
        const qint64 number = piece.trimmed().toLongLong(&ok);
        numbers.append(ok ? number : 0);
    }
    return numbers;
}

} // namespace

bool AppUpdateInfo::isAcceptable() const
{
    if (packageUrl.isEmpty() || !sha256 || !isHexDigest(*sha256))
        return false;
    const QUrl url(packageUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    return _isNewerVersion(latestVersion);
}

bool AppUpdateInfo::_isNewerVersion(const QString &candidate, const QString &current)
{
    const QList<qint64> a = versionNumbers(candidate);
    const QList<qint64> b = versionNumbers(current);
    // A missing piece counts as 0, so "1.2" equals "1.2.0" and is not newer, while "1.10" beats
    // "1.9" because 10 > 9.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

} // namespace orvane
