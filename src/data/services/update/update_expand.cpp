#include "windows_updater_service.h"
#include "zip_check.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace orvane {

QCoro::Task<bool> WindowsUpdaterService::_expand(QString archive, QString destination)
{
    // Unpacking a large package takes seconds: off the UI thread, so the window keeps drawing.
    QFuture<QString> unpacked = QtConcurrent::run(unpackZip, archive, destination, zipLimits());
    const QString error = co_await unpacked;
    if (!error.isEmpty()) {
        qWarning("%s", qUtf8Printable(error));
        co_return false;
    }
    co_return true;
}

} // namespace orvane
