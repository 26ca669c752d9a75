#include "windows_updater_service.h"

namespace orvane {

UpdaterEnvironment &WindowsUpdaterService::environment()
{
    static UpdaterEnvironment env;
    return env;
}

QCoro::Task<bool> WindowsUpdaterService::downloadAndInstall(AppUpdateInfo, Progress)
{
    co_return false;
}

QCoro::Task<bool> WindowsUpdaterService::_download(QUrl, QString, Progress)
{
    co_return false;
}

QString WindowsUpdaterService::_powershell()
{
    const QString root = qEnvironmentVariableIsSet("SystemRoot") ? qEnvironmentVariable("SystemRoot")
                                                                 : QStringLiteral("C:\\Windows");
    return root + QStringLiteral("\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

} // namespace orvane
