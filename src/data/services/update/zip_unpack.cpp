/*
 * Unpacks a checked update package with POSIX calls. unpackZip opens the archive, builds the plan
 * and checks an existing destination for type conflicts. It then writes every entry into a hidden
 * staging folder beside the destination through writeEntries and writeFile. A fresh destination
 * receives the whole staging folder by one rename; an existing one receives each file by a
 * separate rename in moveEntries. Byte counts are enforced again during decompression against each
 * entry's size and the shared total limit, and the staging folder is removed once it exists.
 */
#include "zip_check_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// A 1 MiB buffer, allocated once in writeEntries and reused for every file.
constexpr std::size_t kChunkBytes = std::size_t(1) << 20;

QString systemError(const char *what, const QByteArray &path)
{
    // errno is read first, before building the message can change it, so this must be called right
    // after the failing system call.
    const int code = errno;
    return QStringLiteral("Update package not unpacked: %1 \"%2\": %3")
        .arg(QLatin1String(what), QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(code)));
}

QString entryError(const char *what, const QByteArray &name, const char *detail)
{
    // A null detail adds no suffix: ("refused", "a.txt", nullptr) gives Update package refused:
    // entry "a.txt".
    return QStringLiteral("Update package %1: entry \"%2\"%3")
        .arg(QLatin1String(what), QString::fromUtf8(name),
             detail ? QStringLiteral(": ") + QString::fromUtf8(detail) : QString());
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "a/b/c" gives "a/b"; a top-level "c" gives empty, which makeFolders treats as nothing to
    // create.
    return slash < 0 ? QByteArray() : path.left(slash);
}

// Creates `relative` and the folders above it below `root`, skipping those already made.
QString makeFolders(const QByteArray &root, const QByteArray &relative, QSet<QByteArray> &made)
{
    if (relative.isEmpty())
        return {};
    // Each prefix is made in turn: "a/b" makes root/a, then root/a/b. EEXIST is tolerated so that
    // folders already in a merge target are reused. The made keys are relative, so each root needs
    // its own set.
    qsizetype from = 0;
    while (true) {
        const qsizetype slash = relative.indexOf('/', from);
        const QByteArray prefix = slash < 0 ? relative : relative.left(slash);
        if (!made.contains(prefix)) {
            const QByteArray full = root + '/' + prefix;
            if (::mkdir(full.constData(), 0755) != 0 && errno != EEXIST)
                return systemError("cannot create the folder", full);
            made.insert(prefix);
        }
        if (slash < 0)
            return {};
        from = slash + 1;
    }
}

bool writeAll(int fd, const char *data, zip_int64_t size)
{
    // Short writes advance the pointer and retry, and EINTR retries. A zero return counts as
    // failure so the loop cannot spin.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Streams one file entry. The sizes are counted again while writing: a header that understates its entry
// cannot get past the limits.
QString writeFile(zip_t *archive, const ZipEntryPlan &entry, const QByteArray &target, char *buffer,
                  std::int64_t &total, const ZipLimits &limits)
{
    zip_file_t *file = zip_fopen_index(archive, entry.index, 0);
    if (!file)
        return entryError("damaged", entry.path, zip_strerror(archive));
    // O_EXCL and O_NOFOLLOW make creation fail on any existing file or link, so data is never
    // written through one. The mode is 0755 or 0644 before the umask.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          entry.executable ? 0755 : 0644);
    if (fd < 0) {
        const QString error = systemError("cannot create the file", target);
        zip_fclose(file);
        return error;
    }
    QString error;
    std::int64_t written = 0;
    while (error.isEmpty()) {
        const zip_int64_t n = zip_fread(file, buffer, kChunkBytes);
        if (n < 0) {
            error = entryError("damaged", entry.path, zip_file_strerror(file));
        } else if (n == 0) {
            break;
        } else if (written + n > entry.size || total + n > limits.maxUnpackedBytes) {
            error = entryError("refused", entry.path, "holds more bytes than its header says");
        } else if (!writeAll(fd, buffer, n)) {
            error = systemError("cannot write the file", target);
        } else {
            written += n;
            total += n;
        }
    }
    // A close failure is reported only when nothing failed earlier, which keeps the first cause.
    if (::close(fd) != 0 && error.isEmpty())
        error = systemError("cannot write the file", target);
    zip_fclose(file);
    // A stream that ends short of the announced size also fails.
    if (error.isEmpty() && written != entry.size)
        error = entryError("damaged", entry.path, "holds fewer bytes than its header says");
    return error;
}

QString writeEntries(zip_t *archive, const ZipPlan &plan, const QByteArray &root, const ZipLimits &limits)
{
    std::unique_ptr<char[]> buffer(new char[kChunkBytes]);
    QSet<QByteArray> made;
    // total runs across all entries, so the limit applies to the archive as a whole and not per
    // file.
    std::int64_t total = 0;
    for (const ZipEntryPlan &entry : plan.entries) {
        QString error = makeFolders(root, entry.directory ? entry.path : folderOf(entry.path), made);
        if (error.isEmpty() && !entry.directory)
            error = writeFile(archive, entry, root + '/' + entry.path, buffer.get(), total, limits);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

// What is already in a destination must not stop the move half way: a file or link where a folder of the
// archive goes, or a folder where one of its files goes.
QString conflictIn(const QByteArray &root, const ZipPlan &plan)
{
    // lstat does not follow links, so a link where a folder goes counts as not a folder; paths
    // that do not exist are fine. Checked prefixes are kept so each is examined only once.
    QSet<QByteArray> folders;
    struct stat info;
    for (const ZipEntryPlan &entry : plan.entries) {
        const QByteArray folder = entry.directory ? entry.path : folderOf(entry.path);
        qsizetype from = 0;
        while (!folder.isEmpty()) {
            const qsizetype slash = folder.indexOf('/', from);
            const QByteArray prefix = slash < 0 ? folder : folder.left(slash);
            if (!folders.contains(prefix)) {
                const QByteArray full = root + '/' + prefix;
                if (::lstat(full.constData(), &info) == 0 && !S_ISDIR(info.st_mode))
                    return QStringLiteral("Update package not unpacked: \"%1\" is not a folder")
                        .arg(QFile::decodeName(full));
                folders.insert(prefix);
            }
            if (slash < 0)
                break;
            from = slash + 1;
        }
        const QByteArray full = root + '/' + entry.path;
        if (!entry.directory && ::lstat(full.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            return QStringLiteral("Update package not unpacked: \"%1\" is a folder")
                .arg(QFile::decodeName(full));
    }
    return {};
}

QString moveEntries(const ZipPlan &plan, const QByteArray &staging, const QByteArray &root)
{
    QSet<QByteArray> made;
    for (const ZipEntryPlan &entry : plan.entries) {
        // Only files are moved. rename replaces an existing file of the same name, and staging
        // folders stay behind for the final removal.
        QString error = makeFolders(root, entry.directory ? entry.path : folderOf(entry.path), made);
        if (!error.isEmpty())
            return error;
        if (entry.directory)
            continue;
        const QByteArray to = root + '/' + entry.path;
        if (::rename((staging + '/' + entry.path).constData(), to.constData()) != 0)
            return systemError("cannot replace the file", to);
    }
    return {};
}

} // namespace

QString unpackZip(const QString &archivePath, const QString &destination, const ZipLimits &limits)
{
    OpenZip opened = openZip(archivePath);
    if (!opened.archive)
        return opened.error;
    const ZipPlan plan = checkZipEntries(opened.archive.get(), limits);
    if (!plan.error.isEmpty())
        return plan.error;

    const QFileInfo target(QDir::cleanPath(QFileInfo(destination).absoluteFilePath()));
    const QByteArray root = QFile::encodeName(target.absoluteFilePath());
    // A dangling link reports exists() false but isSymLink() true, so it still counts as present
    // and is then refused. A link to a folder is refused too.
    const bool merge = target.exists() || target.isSymLink();
    if (merge && (!target.isDir() || target.isSymLink()))
        return QStringLiteral("Update package not unpacked: \"%1\" is not a folder")
            .arg(target.absoluteFilePath());
    if (merge) {
        if (QString conflict = conflictIn(root, plan); !conflict.isEmpty())
            return conflict;
    }
    // Creates the parent folder, where the staging folder is made next.
    if (!QDir().mkpath(target.absolutePath()))
        return QStringLiteral("Update package not unpacked: cannot create \"%1\"").arg(target.absolutePath());

    // The staging folder sits beside the destination, so moving its files in is a rename.
    QByteArray staging = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                           QStringLiteral(".unpacking-XXXXXX"));
    // mkdtemp replaces the X's in place, so staging holds the real name from here on.
    if (!::mkdtemp(staging.data()))
        return systemError("cannot create the folder", staging);
    QString error = writeEntries(opened.archive.get(), plan, staging, limits);
    if (error.isEmpty()) {
        if (!merge) {
            // After this rename staging no longer exists, and the removal below finds nothing.
            if (::rename(staging.constData(), root.constData()) != 0)
                error = systemError("cannot create the folder", root);
        } else {
            error = moveEntries(plan, staging, root);
        }
    }
    // Removes leftover staging folders after a merge, or partial output after a failure, whether
    // or not the unpack succeeded.
    QDir(QFile::decodeName(staging)).removeRecursively();
    return error;
}

} // namespace orvane
