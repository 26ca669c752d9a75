/*
 * On Windows, writes the PowerShell apply script into the work folder and starts PowerShell on it
 * through startDetachedProcess, so the script outlives this process. The script gets the same
 * named options as the shell version, with every path in native form. A failure to start throws
 * AppError carrying the system's reason.
 */
#include "app_error.h"
#include "detached_process_win.h"
#include "update_apply_p.h"
#include "windows_updater_service.h"

#include <QDir>

#include <string>
#include <vector>

namespace orvane {

QCoro::Task<void> WindowsUpdaterService::launchApply(qint64 processId, QString executableName, QString source,
                                                     QString target, QString workFolder)
{
    const QString script = writeApplyScript(QStringLiteral("apply_update.ps1"), workFolder);
    // Paths reach PowerShell with backslash separators, the form Windows tools expect.
    const auto native = [](const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); };
    // -ExecutionPolicy Bypass lets the script run whatever the machine's execution policy.
    // -NonInteractive and a hidden window keep it from stopping to wait on the user.
    const std::vector<std::wstring> arguments{L"-NoProfile",
                                              L"-NonInteractive",
                                              L"-ExecutionPolicy",
                                              L"Bypass",
                                              L"-WindowStyle",
                                              L"Hidden",
                                              L"-File",
                                              native(script),
                                              L"-AppPid",
                                              std::to_wstring(processId),
                                              L"-Source",
                                              native(source),
                                              L"-Target",
                                              native(target),
                                              L"-ExeName",
                                              executableName.toStdWString(),
                                              L"-Work",
                                              native(workFolder)};
    std::wstring error;
    // The work folder also serves as the child's working folder.
    if (!startDetachedProcess(_powershell().toStdWString(), arguments, native(workFolder), &error))
        throw AppError(QStringLiteral("Apply script did not start: ") + QString::fromStdWString(error));
    co_return;
}

} // namespace orvane
