#pragma once

#include <QObject>
#include <QString>
#include <qqmlintegration.h>

namespace orvane {

// The two rules behind a poster: which addresses are fetched at all, and the initials drawn when there is
// no picture.
class PosterSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;

    // The trimmed address when it is a web address, otherwise "" (nothing is fetched).
    static QString loadableUrl(const QString &url);
    // First two characters of the trimmed title, upper-cased; "O" for a blank title.
    static QString initialsOf(const QString &title);

    Q_INVOKABLE QString loadable(const QString &url) const { return loadableUrl(url); }
    Q_INVOKABLE QString initials(const QString &title) const { return initialsOf(title); }
};

} // namespace orvane
