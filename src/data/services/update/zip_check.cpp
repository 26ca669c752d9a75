/*
 * Checks every entry of a ZIP update package before anything is written and returns either a plan
 * of the entries to unpack or the text of the first refusal. checkZipEntries walks the central
 * directory in index order. For each entry it checks the name with nameError and the Unix type and
 * executable bit with typeError. It then records the name in a NameSpace, which catches spellings
 * that Windows would treat as the same path, and finally checks the compression method and the
 * running unpacked size against ZipLimits. checkZip opens the archive and runs the same walk; the
 * unpacker calls openZip and checkZipEntries on its own handle.
 */
#include "zip_check.h"
#include "zip_check_p.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace orvane {

namespace {

// Unix file types as the ZIP "made by Unix" attributes store them (independent of the host's headers).
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kRegular = 0100000;
constexpr std::uint32_t kDirectory = 0040000;
constexpr std::uint32_t kLink = 0120000;

QString refused(const QByteArray &name, const QString &reason)
{
    return QStringLiteral("Update package refused: entry \"%1\" %2").arg(QString::fromUtf8(name), reason);
}

// A name segment as Windows stores it: trailing dots and spaces dropped.
QByteArray windowsTrimmed(QByteArray segment)
{
    // Example: "a. ." loses ' ', '.' and ' ' in turn and becomes "a"; a segment made only of dots
    // and spaces becomes empty.
    while (!segment.isEmpty() && (segment.endsWith('.') || segment.endsWith(' ')))
        segment.chop(1);
    return segment;
}

bool isInvalidOnWindows(char c)
{
    // The cast makes bytes 0x80 and above unsigned, so UTF-8 letters pass and only control bytes
    // and the seven listed characters are refused.
    return static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"|?*", c) != nullptr;
}

bool isReservedWindowsName(const QByteArray &name)
{
    // Windows ignores trailing dots and spaces and anything after the first dot: "con .txt." is CON.
    QByteArray segment = windowsTrimmed(name);
    // Trace for "com1 .txt": it is cut at the dot to "com1 ", the spaces are chopped to "com1",
    // and "COM1" matches.
    const qsizetype dot = segment.indexOf('.');
    if (dot >= 0)
        segment.truncate(dot);
    while (segment.endsWith(' '))
        segment.chop(1);
    const QByteArray base = segment.toUpper();
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return true;
    // Only a single digit from 1 to 9 counts: "COM0" and "COM10" pass.
    return base.size() == 4 && (base.startsWith("COM") || base.startsWith("LPT")) && base[3] >= '1' &&
           base[3] <= '9';
}

// The name Windows would use for a path: case folded, trailing dots and spaces of each segment dropped.
QString windowsKey(const QList<QByteArray> &segments, qsizetype count)
{
    // count limits the depth, so NameSpace can key each parent folder. Example: {"Lib.", "A.dll"}
    // with count 1 gives "lib".
    QString key;
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            key += u'/';
        key += QString::fromUtf8(windowsTrimmed(segments[i])).toCaseFolded();
    }
    return key;
}

// segments is filled only after the whole-name checks pass. For a folder, "a/b/" splits to
// {"a","b",""} and the empty tail is dropped; "a//" still leaves an empty segment and is refused.
QString nameError(const QByteArray &name, QList<QByteArray> &segments, bool directory)
{
    if (name.isEmpty())
        return QStringLiteral("Update package refused: an entry has an empty name");
    if (name.startsWith('/'))
        return refused(name, QStringLiteral("is an absolute path"));
    if (name.contains('\\'))
        return refused(name, QStringLiteral("has a backslash"));
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return refused(name, QStringLiteral("starts with a drive letter"));
    segments = name.split('/');
    // A name of "/" never reaches here because the absolute-path check refuses it first.
    if (directory)
        segments.removeLast();
    for (const QByteArray &segment : std::as_const(segments)) {
        // The exact ".." test runs on the raw segment; the trimmed-empty test below then catches
        // ".", "..." and ". .".
        if (segment == "..")
            return refused(name, QStringLiteral("has a \"..\" segment"));
        // Windows drops trailing dots and spaces: "...", ". ." and ".. " are empty, "." or ".." there.
        if (windowsTrimmed(segment).isEmpty())
            return refused(name, QStringLiteral("has an empty or \".\" segment"));
        if (std::any_of(segment.cbegin(), segment.cend(), isInvalidOnWindows))
            return refused(name, QStringLiteral("has a character Windows does not allow in a name"));
        if (isReservedWindowsName(segment))
            return refused(name, QStringLiteral("uses a name reserved on Windows"));
    }
    return {};
}

// Reads the external attributes. They are interpreted only for Unix and macOS makers; any other
// maker passes with executable false. The Unix mode is the high 16 bits. Example: 0100755 << 16
// gives a regular file with execute bits set.
QString typeError(zip_t *archive, zip_uint64_t index, const QByteArray &name, bool directory,
                  bool *executable)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return refused(name, QStringLiteral("has unreadable attributes"));
    *executable = false;
    if (system != ZIP_OPSYS_UNIX && system != ZIP_OPSYS_OS_X)
        return {};
    const std::uint32_t mode = attributes >> 16;
    switch (mode & kTypeMask) {
    // Type 0 (no type bits stored) is taken as a regular file. A trailing-slash entry of either
    // type is accepted, because the folder flag comes from the name alone.
    case 0:
    case kRegular:
        if (!directory)
            *executable = (mode & 0111) != 0;
        return {};
    case kDirectory:
        return directory ? QString() : refused(name, QStringLiteral("is a folder without a trailing \"/\""));
    case kLink:
        return refused(name, QStringLiteral("is a symbolic link"));
    default:
        return refused(name, QStringLiteral("is a device, fifo or socket"));
    }
}

// Every spelling a path and its folders take, keyed as Windows compares names: two spellings of one key,
// or one key used as both a file and a folder, could not be unpacked the same way everywhere.
class NameSpace
{
  public:
    // Exact duplicate byte names are caught first. Then each folder prefix is keyed and must not
    // already be a file and must keep its first spelling. Order decides the message: "a/b"
    // followed by "a/b/" gives "uses the file as a folder", while the reverse order gives "is both
    // a file and a folder".
    QString add(const QByteArray &name, const QList<QByteArray> &segments, bool directory)
    {
        if (m_raw.contains(name))
            return refused(name, QStringLiteral("appears twice"));
        m_raw.insert(name);
        // A folder entry owns all of its segments as folders; a file entry owns all but its last.
        const qsizetype folders = directory ? segments.size() : segments.size() - 1;
        for (qsizetype depth = 1; depth <= folders; ++depth) {
            const QString key = windowsKey(segments, depth);
            // The spelling is the raw bytes, so "Lib" and "lib." share a key but differ and are
            // refused as a collision.
            const QByteArray spelling = segments.mid(0, depth).join('/');
            if (m_files.contains(key))
                return refused(name, QStringLiteral("uses the file \"%1\" as a folder")
                                         .arg(QString::fromUtf8(m_files.value(key))));
            const auto known = m_folders.constFind(key);
            if (known == m_folders.cend())
                m_folders.insert(key, spelling);
            else if (*known != spelling)
                return refused(
                    name,
                    QStringLiteral("collides with \"%1\" ignoring case").arg(QString::fromUtf8(*known)));
        }
        if (directory)
            return {};
        const QString key = windowsKey(segments, segments.size());
        if (m_folders.contains(key))
            return refused(name, QStringLiteral("is both a file and a folder"));
        const auto known = m_files.constFind(key);
        if (known != m_files.cend())
            return refused(
                name, QStringLiteral("collides with \"%1\" ignoring case").arg(QString::fromUtf8(*known)));
        m_files.insert(key, name);
        return {};
    }

  private:
    // Exact names as stored in the archive.
    QSet<QByteArray> m_raw;
    // Folder key mapped to the first spelling seen for it.
    QHash<QString, QByteArray> m_folders;
    // File key mapped to the full entry name that claimed it.
    QHash<QString, QByteArray> m_files;
};

} // namespace

// One shared instance per process; callers may change it through the returned reference.
ZipLimits &zipLimits()
{
    static ZipLimits limits;
    return limits;
}

// Turns a libzip error code into libzip's message, with the error struct initialised and finalised
// around the lookup.
QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

OpenZip openZip(const QString &path)
{
    int code = 0;
    // No ZIP_CHECKCONS: libarchive (cmake -E tar, CPack) writes local headers that it calls inconsistent.
    // Names and sizes come from the central directory alone, and sizes and checksums are verified again
    // while unpacking, so nothing rests on the local headers.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    // The handle is freed with zip_discard, so closing never writes anything back to the package.
    if (!archive)
        return {nullptr, QStringLiteral("Update package damaged or unreadable: ") + zipErrorText(code)};
    return {ZipHandle(archive), {}};
}

ZipPlan checkZipEntries(zip_t *archive, const ZipLimits &limits)
{
    ZipPlan plan;
    // The count is compared with maxEntries before the reserve, so an inflated count cannot drive
    // a large allocation.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        return {QStringLiteral("Update package damaged: no entry list"), {}};
    if (count > limits.maxEntries)
        return {QStringLiteral("Update package refused: %1 entries, more than %2")
                    .arg(count)
                    .arg(limits.maxEntries),
                {}};
    plan.entries.reserve(std::size_t(count));
    NameSpace names;
    std::int64_t total = 0;
    for (zip_uint64_t index = 0; index < zip_uint64_t(count); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // Name and size are both required, because the plan and the size limit depend on them.
        if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE))
            return {QStringLiteral("Update package damaged: entry %1 cannot be read").arg(index), {}};
        const QByteArray name(stat.name);
        // Encryption is refused only when libzip reports a method.
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return {refused(name, QStringLiteral("is encrypted")), {}};
        const bool directory = name.endsWith('/');
        QList<QByteArray> segments;
        QString error = nameError(name, segments, directory);
        bool executable = false;
        if (error.isEmpty())
            error = typeError(archive, index, name, directory, &executable);
        if (error.isEmpty())
            error = names.add(name, segments, directory);
        // Only files are checked, since a folder entry has no data to decompress.
        if (error.isEmpty() && !directory && (stat.valid & ZIP_STAT_COMP_METHOD) &&
            !zip_compression_method_supported(stat.comp_method, 0))
            error = refused(name, QStringLiteral("uses an unsupported compression method"));
        if (!error.isEmpty())
            return {error, {}};
        const std::int64_t size = directory ? 0 : std::int64_t(stat.size);
        // The first clause stops sizes above the int64 range, which the cast would make negative,
        // from slipping past the sum. Example with the 4 GiB default: 3 GiB then 2 GiB is refused
        // at the second entry. Neither operand exceeds the limit, so the sum cannot overflow.
        if (stat.size > zip_uint64_t(limits.maxUnpackedBytes) || total + size > limits.maxUnpackedBytes)
            return {QStringLiteral("Update package refused: more than %1 bytes unpacked")
                        .arg(limits.maxUnpackedBytes),
                    {}};
        total += size;
        // The path is rejoined from the segments, which drops a folder's trailing slash.
        plan.entries.push_back({index, segments.join('/'), size, directory, executable});
    }
    return plan;
}

ZipPlan checkZip(const QString &path, const ZipLimits &limits)
{
    // The archive handle lives only for this call and is discarded when the walk returns.
    OpenZip opened = openZip(path);
    if (!opened.archive)
        return {opened.error, {}};
    return checkZipEntries(opened.archive.get(), limits);
}

} // namespace orvane
