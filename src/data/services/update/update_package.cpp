/*
 * Unpacks a downloaded update into "package" inside the work folder and checks that it holds the
 * files the installation needs. When the unpacked folder holds nothing but a single .zip file,
 * that inner archive is unpacked into "package_inner" and used instead. The result is the folder
 * the apply script copies from, or nullopt after any failure.
 */
#include "windows_updater_service.h"

#include <QDir>
#include <QFileInfo>

namespace orvane {

QCoro::Task<std::optional<QString>> WindowsUpdaterService::extractPackage(QString archive, QString workFolder,
                                                                          QString executableName)
{
    const QDir work(workFolder);
    QString root = work.filePath(QStringLiteral("package"));
    if (!co_await _expand(archive, root))
        co_return std::nullopt;

    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // Unwrapping goes one level deep only: an inner archive that again holds a single zip is not
    // unpacked further.
    if (entries.size() == 1 && entries.first().isFile() &&
        entries.first().fileName().endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) {
        const QString inner = work.filePath(QStringLiteral("package_inner"));
        if (!co_await _expand(entries.first().absoluteFilePath(), inner))
            co_return std::nullopt;
        root = inner;
    }

    // Each required path must be a regular file below the chosen root. The first missing one is
    // logged and ends the check.
    for (const QString &required : requiredFiles(executableName)) {
        if (!QFileInfo(QDir(root).filePath(required)).isFile()) {
            qWarning("Update package incomplete: \"%s\" is missing", qUtf8Printable(required));
            co_return std::nullopt;
        }
    }
    co_return root;
}

QStringList WindowsUpdaterService::requiredFiles(const QString &executableName)
{
#ifdef Q_OS_WIN
    // The UI engine library the host loads from its own folder.
    return {executableName, QStringLiteral("Qt6Quick.dll"), QStringLiteral("data/app.so")};
#else
    // The executable and data/app.so are required on every platform.
    return {executableName, QStringLiteral("data/app.so")};
#endif
}

} // namespace orvane
