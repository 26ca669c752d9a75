/*
 * Downloads, verifies and hands over an application update. downloadAndInstall allows one update
 * at a time and calls preparePackage. preparePackage checks that the installation is the user's
 * own and creates a work folder. It then streams the https package into that folder within size
 * and speed limits, compares its SHA-256 with the record's digest and unpacks it. Next,
 * launchApply starts the apply script, and the application exits so the script can replace the
 * files. The shared UpdaterEnvironment from environment() supplies paths, limits, the process id
 * and the exit function.
 */
#include "windows_updater_service.h"

#include "http_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace orvane {

namespace {

// Files are hashed in blocks of 1 << 20 bytes, so memory use stays fixed whatever the package
// size.
constexpr qint64 kHashBlockBytes = qint64(1) << 20;

// Lower-case hex SHA-256 of a file; runs on the thread pool.
QString sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw AppError(QStringLiteral("SHA-256 is not available"));
    QByteArray block(kHashBlockBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        // A read error throws rather than hashing part of the file, and zero bytes read marks the
        // end.
        if (read < 0)
            throw AppError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
        if (read == 0)
            break;
        EVP_DigestUpdate(context.get(), block.constData(), size_t(read));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    // The digest becomes lower-case hex, 64 characters for SHA-256, which preparePackage compares
    // case-insensitively.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

QString installationExecutable(const UpdaterEnvironment &env)
{
    // An empty executablePath in the environment means the running executable.
    return env.executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : env.executablePath;
}

// Proves write access to the installation folder without leaving anything behind.
void probeWritable(const QString &folder)
{
    QFile probe(QDir(folder).filePath(QStringLiteral(".update_probe")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("Installation folder is not writable: %1").arg(probe.errorString()));
    // Both the creation and the removal must succeed, so a folder that allows creating files but
    // not deleting them still fails.
    probe.close();
    if (!probe.remove())
        throw AppError(QStringLiteral("Installation folder is not writable: %1").arg(probe.errorString()));
}

// Throws unless the installation in `folder` is this user's own to replace: the package manager owns what
// lies below /usr (local installations below /usr/local are the user's) and what its package marked.
void checkOwnInstallation(const QString &folder)
{
    // The folder gets a trailing slash before the prefix tests. "/usr" itself therefore counts as
    // a system folder, "/usrdata" does not, and "/usr/local" is the user's.
    const QString slashed = folder + u'/';
    const bool systemFolder =
        slashed.startsWith(QLatin1String("/usr/")) && !slashed.startsWith(QLatin1String("/usr/local/"));
    if (systemFolder ||
        QFileInfo::exists(QDir(folder).filePath(QLatin1String(WindowsUpdaterService::kPackageManagedMarker))))
        throw AppError(QStringLiteral("The installation belongs to the system's package manager: ") + folder);
    probeWritable(folder);
}

// Turns the throwing check into a yes or no for canUpdateInPlace, which runs it on the thread
// pool.
bool isOwnInstallation(const QString &folder)
{
    try {
        checkOwnInstallation(folder);
        return true;
    } catch (const AppError &) {
        return false;
    }
}

void removeWorkFolder(const QString &folder)
{
    if (!folder.isEmpty())
        QDir(folder).removeRecursively(); // a failure to delete is ignored
}

// Removes a work folder when the application quits while it is alive.
class QuitCleanup
{
  public:
    QuitCleanup() = default;
    QuitCleanup(const QuitCleanup &) = delete;
    QuitCleanup &operator=(const QuitCleanup &) = delete;
    // Disconnecting on destruction means quitting removes the folder only while the update that
    // created it is still being prepared.
    ~QuitCleanup() { QObject::disconnect(m_connection); }
    void watch(const QString &folder)
    {
        // Without an application instance nothing is watched. The lambda holds its own copy of the
        // path, so the path stays valid after watch returns.
        if (QCoreApplication *app = QCoreApplication::instance())
            m_connection = QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                                            [folder] { removeWorkFolder(folder); });
    }

  private:
    QMetaObject::Connection m_connection;
};

} // namespace

UpdaterEnvironment &WindowsUpdaterService::environment()
{
    // A function-local static, created on first use and shared by every call.
    static UpdaterEnvironment env;
    return env;
}

QCoro::Task<bool> WindowsUpdaterService::canUpdateInPlace()
{
    const QString folder = QFileInfo(installationExecutable(environment())).absolutePath();
    // The check writes to disk, so it runs on the thread pool rather than the caller's thread.
    QFuture<bool> checking = QtConcurrent::run(isOwnInstallation, folder);
    co_return co_await checking;
}

void WindowsUpdaterService::exitApplication()
{
    // A set exitProcess is called instead of ending the event loop with code 0.
    if (const auto exit = environment().exitProcess)
        exit();
    else
        QCoreApplication::exit(0);
}

QCoro::Task<std::optional<PreparedUpdate>> WindowsUpdaterService::preparePackage(AppUpdateInfo update,
                                                                                 Progress onProgress)
{
    // The environment is copied once, so later changes to it do not affect an update in progress.
    const UpdaterEnvironment env = environment();
    const QUrl url(update.packageUrl.trimmed(), QUrl::StrictMode);
    // Only a strictly valid https address is fetched; anything else ends before a folder is
    // created.
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        co_return std::nullopt;

    PreparedUpdate prepared;
    // Declared outside the try so that it lives until the coroutine returns and disconnects on
    // every path.
    QuitCleanup removeOnQuit;
    try {
        // A record without a digest is never offered, but nothing of an unverifiable package is kept.
        if (!update.sha256 || update.sha256->trimmed().isEmpty())
            throw AppError(QStringLiteral("The update has no SHA-256 digest"));
        const QFileInfo executable(installationExecutable(env));
        prepared.installFolder = executable.absolutePath();
        prepared.executableName = executable.fileName();
        checkOwnInstallation(prepared.installFolder);

        const QString base = env.tempFolder.isEmpty() ? QDir::tempPath() : env.tempFolder;
        QTemporaryDir work(QDir(base).filePath(QStringLiteral("orvane_update_XXXXXX")));
        if (!work.isValid())
            throw AppError(QStringLiteral("Could not create the work folder: %1").arg(work.errorString()));
        // Auto-removal is off because the folder must outlive this object for the apply script.
        // Each failure path removes the folder explicitly instead.
        work.setAutoRemove(false);
        prepared.workFolder = work.path();
        // Quitting ends the event loop for good: the steps below would never resume to remove the folder.
        removeOnQuit.watch(prepared.workFolder);

        const QString archive = QDir(prepared.workFolder).filePath(QStringLiteral("update.zip"));
        QCoro::Task<bool> downloading = _download(url, archive, onProgress);
        if (!co_await std::move(downloading)) {
            removeWorkFolder(prepared.workFolder);
            co_return std::nullopt;
        }

        QFuture<QString> hashing = QtConcurrent::run(sha256OfFile, archive);
        const QString digest = co_await hashing;
        // The record's digest is trimmed and compared case-insensitively, so an upper-case digest
        // with spaces around it still matches the lower-case hex.
        if (digest.compare(update.sha256->trimmed(), Qt::CaseInsensitive) != 0) {
            removeWorkFolder(prepared.workFolder);
            co_return std::nullopt;
        }

        QCoro::Task<std::optional<QString>> extracting =
            extractPackage(archive, prepared.workFolder, prepared.executableName);
        const std::optional<QString> root = co_await std::move(extracting);
        if (!root) {
            removeWorkFolder(prepared.workFolder);
            co_return std::nullopt;
        }
        prepared.root = *root;
        co_return prepared;
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Windows update failed: ") + QString::fromUtf8(error.what());
    }
    removeWorkFolder(prepared.workFolder);
    co_return std::nullopt;
}

QCoro::Task<bool> WindowsUpdaterService::downloadAndInstall(AppUpdateInfo update, Progress onProgress)
{
    // One update at a time: two would start two apply scripts on the same installation.
    static bool running = false;
    if (running) {
        qWarning("Windows update failed: another update is already running");
        co_return false;
    }
    running = true;
    const auto release = qScopeGuard([] { running = false; });
    QCoro::Task<std::optional<PreparedUpdate>> preparing =
        preparePackage(std::move(update), std::move(onProgress));
    const std::optional<PreparedUpdate> prepared = co_await std::move(preparing);
    if (!prepared)
        co_return false;
    try {
        // A non-zero processId in the environment replaces the real process id passed to the
        // script.
        const qint64 pid =
            environment().processId != 0 ? environment().processId : QCoreApplication::applicationPid();
        QCoro::Task<void> launching = launchApply(pid, prepared->executableName, prepared->root,
                                                  prepared->installFolder, prepared->workFolder);
        co_await std::move(launching);
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Windows update failed: ") + QString::fromUtf8(error.what());
        // After a failed launch, the prepared folder is removed, since no script will use it.
        removeWorkFolder(prepared->workFolder);
        co_return false;
    }
    // The script waits for this process to end before it touches the installation.
    exitApplication();
    co_return true;
}

QCoro::Task<bool> WindowsUpdaterService::_download(QUrl url, QString file, Progress onProgress)
{
    const UpdaterEnvironment env = environment();
    // Failing to open the target throws, and preparePackage catches and logs it.
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("Could not write %1: %2").arg(file, out.errorString()));

    std::optional<qint64> announced;
    qint64 received = 0;
    bool overflow = false;
    // The rate floor is judged over whole windows, as chunks arrive; the idle time-out covers the gaps.
    QElapsedTimer window;
    window.start();
    qint64 windowBytes = 0;
    HttpOptions options;
    options.timeout = std::chrono::milliseconds(0); // a large package may take long; the idle time-out guards
    options.idleTimeout = env.idleTimeout;
    options.httpsOnly = true;
    options.extraCaCertificates = env.extraCaCertificates;
    options.readBufferSize = qint64(4) << 20;
    options.onAnnouncedLength = [&announced](std::optional<qint64> length) { announced = length; };
    // Called for each received chunk. Returning false stops the transfer quietly, while throwing
    // aborts it with an error.
    HttpClient::ChunkSink sink = [&](QByteArrayView chunk) {
        // The announced length is the cap, unless it is past the environment's: a server announcing more
        // than that must not fill the disk.
        if (announced && *announced > env.maxPackageBytes)
            throw AppError(QStringLiteral("Package larger than %1 bytes").arg(env.maxPackageBytes));
        const qint64 cap = announced ? *announced : env.maxPackageBytes;
        // Example: with 1000 bytes announced and 900 received, a 200-byte chunk sets overflow and
        // stops quietly, and the download later returns false. With no announced length, passing
        // maxPackageBytes throws instead.
        if (received + chunk.size() > cap) {
            overflow = true;
            if (!announced)
                throw AppError(QStringLiteral("Package larger than %1 bytes").arg(cap));
            return false;
        }
        if (out.write(chunk.data(), chunk.size()) != chunk.size())
            throw AppError(QStringLiteral("Could not write %1: %2").arg(file, out.errorString()));
        received += chunk.size();
        windowBytes += chunk.size();
        // Each time at least rateWindow has passed, the window's bytes are compared with
        // minBytesPerSecond times the elapsed seconds. With a floor of 100000 and 10000 ms
        // elapsed, fewer than 1000000 bytes fail the download; otherwise the window starts afresh.
        if (const qint64 elapsed = window.elapsed(); elapsed >= env.rateWindow.count()) {
            if (double(windowBytes) < double(env.minBytesPerSecond) * double(elapsed) / 1000.0)
                throw AppError(QStringLiteral("Download slower than %1 bytes/s for %2 s")
                                   .arg(env.minBytesPerSecond)
                                   .arg(double(env.rateWindow.count()) / 1000.0));
            window.restart();
            windowBytes = 0;
        }
        // Progress is reported only when a non-zero length is known, as the received fraction
        // clamped to 0..1.
        if (announced && *announced >= 1 && onProgress)
            onProgress(std::clamp(double(received) / double(*announced), 0.0, 1.0));
        return true;
    };
    try {
        QCoro::Task<void> downloading = HttpClient::getStreamed(url, std::move(options), std::move(sink));
        co_await std::move(downloading);
    } catch (const HttpStatusError &) {
        co_return false;
    }
    if (!out.flush())
        throw AppError(QStringLiteral("Could not write %1: %2").arg(file, out.errorString()));
    out.close();
    if (overflow)
        co_return false;
    // With a known length, the file must be exactly that long. With no announced length, or an
    // announced zero, whatever arrived is accepted.
    co_return !announced || *announced == 0 || received == *announced;
}

QString WindowsUpdaterService::_powershell()
{
    // Falls back to C:\Windows when SystemRoot is not set.
    const QString root = qEnvironmentVariableIsSet("SystemRoot") ? qEnvironmentVariable("SystemRoot")
                                                                 : QStringLiteral("C:\\Windows");
    return root + QStringLiteral("\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

} // namespace orvane
