#pragma once

#include "app_update_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace orvane {

// What the updater acts on: the running installation, the process and its end. The defaults describe this
// process; tests point them at a temporary installation and a stand-in process.
struct UpdaterEnvironment
{
    QString executablePath;            // empty: QCoreApplication::applicationFilePath()
    qint64 processId = 0;              // 0: QCoreApplication::applicationPid()
    QString tempFolder;                // empty: QDir::tempPath(); the work folder is made below it
    std::function<void()> exitProcess; // empty: QCoreApplication::exit(0)
    // Roots trusted for the package download besides the system's (a test certificate); never a
    // replacement for the system's roots.
    QList<QSslCertificate> extraCaCertificates;
    // The download fails when no byte arrives for this long.
    std::chrono::milliseconds idleTimeout{60000};
    // ... and when fewer than minBytesPerSecond arrive over a whole rateWindow (a trickle that keeps the
    // idle time-out from firing).
    std::chrono::milliseconds rateWindow{60000};
    qint64 minBytesPerSecond = 4096;
    // Cap for a download, announced or not: a few times the largest real package.
    qint64 maxPackageBytes = qint64(256) << 20;
};

// An update made ready up to the hand-over: the package downloaded, its digest matched, unpacked and its
// content checked.
struct PreparedUpdate
{
    QString installFolder;
    QString executableName;
    QString workFolder; // the fresh folder under the temporary folder; removed again on failure
    QString root;       // the unpacked installation inside the work folder
};

// Replaces the running installation with a newer package: download over https, digest, checked unpacking,
// content check, then a detached apply script that waits for this process to end, copies with a backup and
// restarts the application. Everything runs on the UI thread's event loop; blocking file work goes to the
// thread pool.
class WindowsUpdaterService
{
  public:
    using Progress = std::function<void(double)>;

    // The process-wide environment (tests change it before starting an update).
    static UpdaterEnvironment &environment();

    // Whether the running installation can replace itself: false when the package manager owns it (under
    // /usr, or marked by the system package with kPackageManagedMarker) or this user cannot write its
    // folder. The write probe runs on the thread pool.
    static QCoro::Task<bool> canUpdateInPlace();
    static constexpr const char *kPackageManagedMarker = ".package-managed";

    // Ends the application (environment().exitProcess, or an exit with code 0).
    static void exitApplication();

    // False on any failure (the work folder is removed again); on success the process is ended through
    // environment().exitProcess and true is returned to a caller that is still running.
    static QCoro::Task<bool> downloadAndInstall(AppUpdateInfo update, Progress onProgress);

    // Every step before the apply script: address check, write probe, work folder, download, digest,
    // unpacking and content check. None on failure, with the work folder removed.
    static QCoro::Task<std::optional<PreparedUpdate>> preparePackage(AppUpdateInfo update,
                                                                     Progress onProgress);

    static QCoro::Task<bool> _download(QUrl url, QString file, Progress onProgress);
    // The installation root inside the work folder ("package" or "package_inner"), or none.
    static QCoro::Task<std::optional<QString>> extractPackage(QString archive, QString workFolder,
                                                              QString executableName);
    // Unpacks a checked archive into `destination` (created when missing); existing files are overwritten.
    static QCoro::Task<bool> _expand(QString archive, QString destination);
    // Writes the apply script into the work folder and starts it detached.
    static QCoro::Task<void> launchApply(qint64 processId, QString executableName, QString source,
                                         QString target, QString workFolder);
    static QString _powershell();

    // The files a complete installation holds, relative to its root, in the order they are checked.
    static QStringList requiredFiles(const QString &executableName);
};

} // namespace orvane
