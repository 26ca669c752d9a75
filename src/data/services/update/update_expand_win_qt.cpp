/*
 * Unpacks an update archive on Windows in two stages. First, checkZip inspects every entry on the
 * thread pool against zipLimits. Only a plan without an error lets PowerShell's Expand-Archive
 * write the files, in a hidden window. Every failure is logged and reported as false.
 */
#include "windows_updater_service.h"
#include "zip_check.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroProcess>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

#include <windows.h>

namespace orvane {

QCoro::Task<bool> WindowsUpdaterService::_expand(QString archive, QString destination)
{
    // Expand-Archive writes whatever the archive names: every entry is checked first.
    QFuture<ZipPlan> checked = QtConcurrent::run(checkZip, archive, zipLimits());
    const ZipPlan plan = co_await checked;
    if (!plan.error.isEmpty()) {
        qWarning("%s", qUtf8Printable(plan.error));
        co_return false;
    }

    QProcess process;
    // Starts from the full system environment and only adds the two ORVANE_ variables, so
    // everything else the child inherits stays as this process has it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANE_ZIP"), archive);
    environment.insert(QStringLiteral("ORVANE_OUT"), destination);
    process.setProcessEnvironment(environment);
    // CREATE_NO_WINDOW keeps a console from appearing while the archive is unpacked.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *arguments) { arguments->flags |= CREATE_NO_WINDOW; });
    // The paths travel only through the environment, never through the command text.
    const QStringList arguments{
        QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"),
        QStringLiteral("$ErrorActionPreference='Stop'; Expand-Archive -LiteralPath $env:ORVANE_ZIP "
                       "-DestinationPath $env:ORVANE_OUT -Force")};
    process.start(_powershell(), arguments);
    if (!co_await qCoro(process).waitForStarted()) {
        qWarning("Update package not unpacked: PowerShell did not start");
        co_return false;
    }
    // Waits with no time-out (-1), so a large package may take as long as it needs.
    co_await qCoro(process).waitForFinished(-1);
    // A crash and a non-zero exit code both count as failure, and the process's error output is
    // logged.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("Update package not unpacked: %s", process.readAllStandardError().constData());
        co_return false;
    }
    co_return true;
}

} // namespace orvane
