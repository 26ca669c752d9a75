#include "poster_source.h"

#include <QTextBoundaryFinder>

namespace orvane {

QString PosterSource::loadableUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://")))
        return trimmed;
    return {};
}

QString PosterSource::initialsOf(const QString &title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("O");
    // Count user-perceived characters, so a letter with a combining accent or a surrogate pair stays whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    int end = 0;
    for (int taken = 0; taken < 2; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = int(next);
    }
    return trimmed.left(end).toUpper();
}

} // namespace orvane
