#include "app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace orvane {

QString appDataDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dir);
    return dir;
}

} // namespace orvane
