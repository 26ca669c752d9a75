#include "windows_updater_service.h"

namespace orvane {

QCoro::Task<void> WindowsUpdaterService::launchApply(qint64, QString, QString, QString, QString)
{
    co_return;
}

} // namespace orvane
