#include "app_paths.h"

#include "product_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvane {

namespace {

// The owner's read and write bits in both of Qt's spellings (ReadUser/WriteUser mirror the owner here).
constexpr QFile::Permissions kOwnerReadWrite =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
constexpr QFile::Permissions kOwnerAll = kOwnerReadWrite | QFile::ExeOwner | QFile::ExeUser;

// Windows keeps per-user folders private through their ACLs; the mode bits there only toggle read-only.
constexpr bool kHasModeBits =
#ifdef Q_OS_WIN
    false;
#else
    true;
#endif

void narrowTo(const QString &path, QFile::Permissions wanted)
{
    if (!kHasModeBits)
        return;
    const QFileInfo info(path);
    // A symbolic link is not followed: it may point anywhere, and the link's own mode means nothing.
    if (!info.exists() || info.isSymLink())
        return;
    if (info.permissions() != wanted)
        QFile::setPermissions(path, wanted);
}

QString folderUnder(QStandardPaths::StandardLocation root, const char *company, const char *product)
{
    return QStandardPaths::writableLocation(root) + u'/' + QString::fromUtf8(company) + u'/' +
           QString::fromUtf8(product);
}

QString dataDirNamed(const char *company, const char *product)
{
    return folderUnder(QStandardPaths::GenericDataLocation, company, product);
}

// Windows keeps the cache inside the data folder (as Qt's own cache location does there).
QString cacheDirNamed(const char *company, const char *product)
{
#ifdef Q_OS_WIN
    return dataDirNamed(company, product) + QStringLiteral("/cache");
#else
    return folderUnder(QStandardPaths::GenericCacheLocation, company, product);
#endif
}

constexpr char kLegacyCompany[] = "Orvane";
constexpr char kLegacyProduct[] = "Orvane Player";

void moveFolder(const QString &from, const QString &to)
{
    if (from == to || !QFileInfo(from).isDir() || QFileInfo::exists(to))
        return;
    if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QDir().rename(from, to))
        qWarning("Cannot move %s to %s; it stays where it is", qPrintable(from), qPrintable(to));
}

} // namespace

void moveLegacyAppFolders()
{
    using namespace identity;
    moveFolder(dataDirNamed(kLegacyCompany, kLegacyProduct), dataDirNamed(kCompanyName, kProductName));
#ifndef Q_OS_WIN
    moveFolder(cacheDirNamed(kLegacyCompany, kLegacyProduct), cacheDirNamed(kCompanyName, kProductName));
#endif
}

bool makePrivateDir(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir()) {
        const QDir parent = info.absoluteDir();
        if (!parent.exists() && !QDir().mkpath(parent.absolutePath()))
            return false;
        // Created with its final mode, so it is never readable by others, not even for a moment.
        const bool made =
            kHasModeBits ? parent.mkdir(info.fileName(), kOwnerAll) : parent.mkdir(info.fileName());
        // Another process may have made it meanwhile.
        if (!made && !QFileInfo(path).isDir())
            return false;
    }
    narrowTo(path, kOwnerAll);
    return true;
}

void makePrivateFile(const QString &path)
{
    narrowTo(path, kOwnerReadWrite);
}

void makeDatabaseFilesPrivate(const QString &databasePath)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        makePrivateFile(databasePath + QLatin1String(suffix));
}

QString appDataDir()
{
    const QString dir = dataDirNamed(identity::kCompanyName, identity::kProductName);
    makePrivateDir(dir);
    return dir;
}

QString appCacheDir()
{
    const QString dir = cacheDirNamed(identity::kCompanyName, identity::kProductName);
    makePrivateDir(dir);
    return dir;
}

} // namespace orvane
