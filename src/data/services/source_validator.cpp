/*
 * Normalizes and checks server addresses typed in by the user.
 */
#include "source_validator.h"

#include <QUrl>

namespace orvane {

QString SourceValidator::normalizeServerUrl(const QString &text)
{
    QString url = text.trimmed();
    if (!url.startsWith(u"http://") && !url.startsWith(u"https://"))
        url.prepend(u"http://");
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

bool SourceValidator::isValidHttpUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace orvane
