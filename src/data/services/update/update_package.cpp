#include "windows_updater_service.h"

namespace orvane {

QCoro::Task<std::optional<QString>> WindowsUpdaterService::extractPackage(QString, QString, QString)
{
    co_return std::nullopt;
}

QCoro::Task<bool> WindowsUpdaterService::_expand(QString, QString)
{
    co_return false;
}

QStringList WindowsUpdaterService::requiredFiles(const QString &executableName)
{
    return {executableName, QStringLiteral("data/app.so")};
}

} // namespace orvane
