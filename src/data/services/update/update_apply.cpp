/*
 * Copies the bundled apply script out of the Qt resources into the update's work folder. On builds
 * other than Windows, it then starts the script with /bin/sh as a detached process. The script
 * receives the running process id, the unpacked package, the installation folder, the executable
 * name and the work folder as named options.
 */
#include "app_error.h"
#include "update_apply_p.h"
#include "windows_updater_service.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace orvane {

QString writeApplyScript(const QString &name, const QString &workFolder)
{
    QFile resource(QStringLiteral(":/orvane/update/") + name);
    const QString path = QDir(workFolder).filePath(name);
    QFile script(path);
    // Any failing step throws: opening the resource, opening the target, a short write or a failed
    // flush. A partly written script is therefore never reported as written.
    if (!resource.open(QIODevice::ReadOnly) || !script.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        script.write(resource.readAll()) != resource.size() || !script.flush())
        throw AppError(QStringLiteral("Apply script not written: ") + path);
    return path;
}

#ifndef Q_OS_WIN
QCoro::Task<void> WindowsUpdaterService::launchApply(qint64 processId, QString executableName, QString source,
                                                     QString target, QString workFolder)
{
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({writeApplyScript(QStringLiteral("apply_update.sh"), workFolder),
                          QStringLiteral("-AppPid"), QString::number(processId), QStringLiteral("-Source"),
                          source, QStringLiteral("-Target"), target, QStringLiteral("-ExeName"),
                          executableName, QStringLiteral("-Work"), workFolder});
    process.setWorkingDirectory(workFolder);
    // startDetached returns at once, so the coroutine completes right after the script starts and
    // does not wait for it.
    if (!process.startDetached())
        throw AppError(QStringLiteral("Apply script did not start: ") + process.errorString());
    co_return;
}
#endif

} // namespace orvane
