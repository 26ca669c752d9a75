/*
 * Tests how the Windows updater unpacks an update package. writeZip builds archives with libzip,
 * setting each entry's exact name, Unix mode, compression and encryption, and editFile patches the
 * written bytes to fake damage. expand and extract run WindowsUpdaterService's coroutines to
 * completion through waitForTask. Each test then compares listTree of the temporary folder with
 * what should exist, so every refusal is also checked to leave nothing behind. init saves the
 * shared zipLimits and cleanup restores them and empties the folder, so a row that lowers a limit
 * cannot affect the next one.
 */
#include "wait_for.h"
#include "windows_updater_service.h"
#include "zip_check.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <zip.h>

using namespace orvane;

namespace {

// One archive entry. Rows fill it by position in brace order (name, data, unixMode, encrypted,
// stored), so {"big.bin", QByteArray(100, 'z'), 0, false, true} is a stored, unencrypted entry of
// 100 bytes.
struct ZipItem
{
    QByteArray name;
    QByteArray data = "x";
    quint32 unixMode = 0; // type and permission bits; 0 leaves libzip's default attributes
    bool encrypted = false;
    bool stored = false; // uncompressed, so crafted bytes land in the entry's data as written
};
using ZipItems = QList<ZipItem>;

// Writes a ZIP with exactly the names and attributes given: libzip stores what it is told, so hostile
// entries can be made the way a crafted package would carry them.
void writeZip(const QString &path, const ZipItems &items)
{
    int code = 0;
    // ZIP_TRUNCATE replaces any archive already at the path, so a test can write the same name
    // again.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    QVERIFY(archive);
    for (const ZipItem &item : items) {
        zip_int64_t index = -1;
        // A trailing slash makes a folder entry with no data. Any other name becomes a file
        // holding the item's bytes.
        if (item.name.endsWith('/')) {
            index = zip_dir_add(archive, item.name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // With freep 0 the buffer source neither copies nor frees item.data. The bytes must
            // stay alive until zip_close, which reads them; items is held by reference for the
            // whole call, so they do.
            zip_source_t *source =
                zip_source_buffer(archive, item.data.constData(), zip_uint64_t(item.data.size()), 0);
            index = zip_file_add(archive, item.name.constData(), source, ZIP_FL_ENC_UTF_8);
        }
        QVERIFY2(index >= 0, zip_strerror(archive));
        // The Unix mode sits in the upper 16 bits of the external attributes. For example, 0100755
        // << 16 marks a regular file with mode 0755.
        if (item.unixMode)
            QCOMPARE(zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                      item.unixMode << 16),
                     0);
        if (item.stored)
            QCOMPARE(zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        // The password is fixed here. The code under test is never given one, so it has to refuse
        // the entry rather than unpack it.
        if (item.encrypted)
            QCOMPARE(zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, "secret"), 0);
    }
    // The entries are only compressed and written at zip_close, so a failure while writing shows
    // up here.
    QVERIFY2(zip_close(archive) == 0, zip_strerror(archive));
}

// Reads the whole file, lets edit change the bytes, then truncates the file and writes the result
// from the start. A shorter result, as with chop, therefore leaves no old bytes at the end.
void editFile(const QString &path, const std::function<void(QByteArray &)> &edit)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    edit(bytes);
    QVERIFY(file.resize(0));
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
}

// An unreadable file yields the text "<missing>", so a failed comparison shows why instead of
// showing empty content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every path below a folder, relative to it, folders marked with a trailing '/'.
QStringList listTree(const QString &root)
{
    QStringList paths;
    // Hidden and System are included so that dot files and special files left by the extractor are
    // listed too.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // A symbolic link to a folder gets no trailing '/'. A link named "data" is therefore
        // listed as plain "data", and the iterator does not descend into it.
        paths << QDir(root).relativeFilePath(it.filePath()) +
                     (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? "/" : "");
    }
    // Sorted because QDirIterator gives no fixed order, and the tests compare whole lists.
    paths.sort();
    return paths;
}

// True when _expand unpacked the whole archive into destination.
bool expand(const QString &archive, const QString &destination)
{
    return waitForTask(WindowsUpdaterService::_expand(archive, destination));
}

// The folder inside work that holds the installation, or nullopt when no acceptable one was found.
std::optional<QString> extract(const QString &archive, const QString &work)
{
    return waitForTask(WindowsUpdaterService::extractPackage(archive, work, QStringLiteral("orvane_player")));
}

// The smallest installation the rows treat as valid: an executable, a data folder and data/app.so.
// prefix places it under a folder.
ZipItems installation(const QByteArray &prefix = {})
{
    return {{prefix + "orvane_player", "#!/bin/sh\n", 0100755},
            {prefix + "data/", {}},
            {prefix + "data/app.so", "module"}};
}

} // namespace

// Registered so a list of entries can serve as a QTest data column.
Q_DECLARE_METATYPE(ZipItems)

class TstUpdatePackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // zipLimits() returns a shared setting that tests assign through, so the value saved here is
    // put back after each test.
    ZipLimits m_savedLimits;
    QString path(const QString &name) const { return m_dir.filePath(name); }

  private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_savedLimits = zipLimits();
    }
    // Removing the folder and making it again gives each test an empty m_dir. The listTree
    // comparisons rely on that.
    void cleanup()
    {
        zipLimits() = m_savedLimits;
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // Every hostile archive is refused whole: a good entry ahead of the bad one is not written either, and
    // nothing appears beside the destination.
    void hostileArchiveRefused_data()
    {
        QTest::addColumn<ZipItems>("items");
        QTest::addColumn<qint64>("maxEntries");
        QTest::addColumn<qint64>("maxBytes");
        // Taken from a fresh ZipLimits, so rows that are not about limits run with the defaults.
        const qint64 entries = ZipLimits().maxEntries;
        const qint64 bytes = ZipLimits().maxUnpackedBytes;
        const auto row = [&](const char *tag, ZipItems items, qint64 maxEntries, qint64 maxBytes) {
            // Every row starts with a harmless entry. A passing row therefore also shows that
            // nothing is written before the whole archive has been checked.
            items.prepend({"good.txt", "fine"});
            QTest::newRow(tag) << items << maxEntries << maxBytes;
        };
        row("dot-dot", {{"../evil.txt"}}, entries, bytes);
        row("dot-dot inside", {{"a/../../evil.txt"}}, entries, bytes);
        row("dot-dot folder", {{"a/../"}}, entries, bytes);
        row("absolute", {{"/abs.txt"}}, entries, bytes);
        row("drive letter", {{"C:evil.txt"}}, entries, bytes);
        row("backslash", {{"a\\..\\..\\evil.txt"}}, entries, bytes);
        row("empty segment", {{"a//b.txt"}}, entries, bytes);
        row("dot segment", {{"./b.txt"}}, entries, bytes);
        row("reserved name", {{"CON.txt"}}, entries, bytes);
        row("reserved in a folder", {{"data/lpt1/x.txt"}}, entries, bytes);
        // With the trailing dot and space dropped, this is the reserved name "nul".
        row("reserved, trailing dot and space", {{"nul. "}}, entries, bytes);
        row("reserved, space before extension", {{"Com9 .log"}}, entries, bytes);
        // The file type comes from the mode's upper bits: 012 is a symbolic link, 001 a FIFO, 002
        // a character device and 014 a socket. Only regular files and folders may be unpacked.
        row("symbolic link", {{"link", "/etc/passwd", 0120777}}, entries, bytes);
        row("fifo", {{"pipe", {}, 0010644}}, entries, bytes);
        row("character device", {{"tty", {}, 0020644}}, entries, bytes);
        row("socket", {{"sock", {}, 0140644}}, entries, bytes);
        // On a case-insensitive file system the two names would write the same file.
        row("case collision", {{"A.txt"}, {"a.txt"}}, entries, bytes);
        row("case collision of folders", {{"Data/x"}, {"data/y"}}, entries, bytes);
        row("collision after trailing dot", {{"a.txt"}, {"a.txt."}}, entries, bytes);
        // Both orders are covered: the name is used as a file first and as a folder later, and the
        // reverse in the next row.
        row("file used as a folder", {{"data"}, {"data/app.so"}}, entries, bytes);
        row("folder used as a file", {{"data/app.so"}, {"data"}}, entries, bytes);
        // Counting the prepended good.txt, there are 4 entries against a limit of 3.
        row("too many entries", {{"b"}, {"c"}, {"d"}}, 3, bytes);
        // One entry of 101 bytes against a limit of 100.
        row("entry too big", {{"big", QByteArray(101, 'x')}}, entries, 100);
        // Each entry fits on its own, but the total does not: good.txt's 4 bytes plus 60 make 64,
        // above 63.
        row("total too big", {{"b", QByteArray(60, 'x')}}, entries, 63);
        row("encrypted", {{"secret.txt", "hidden", 0, true}}, entries, bytes);
        // Windows drops trailing dots and spaces: these are "", "." or ".." there.
        row("dot-dot and space", {{".. /evil.txt"}}, entries, bytes);
        row("dot space dot", {{"a/. ./b.txt"}}, entries, bytes);
        row("three dots", {{"..."}}, entries, bytes);
        row("only spaces", {{"a/  /b.txt"}}, entries, bytes);
        // On Windows a colon after a file name opens an alternate data stream of that file.
        row("colon (a data stream)", {{"data/app.so:evil"}}, entries, bytes);
        // Each character that Windows forbids in a file name is tried in the middle of a name, one
        // row per character.
        for (const char *c : {"<", ">", "\"", "|", "?", "*"}) {
            const QByteArray name = QByteArray("a") + c + "b.txt";
            row(qPrintable(QStringLiteral("character %1").arg(QLatin1String(c))), {{name}}, entries, bytes);
        }
        // Of the bytes below 0x20 only these three reach the check: libzip reads a name with another as code
        // page 437 (0x01 is a smiley there) or, marked UTF-8, refuses the archive as inconsistent.
        row("tab", {{"a\tb.txt"}}, entries, bytes);
        row("line break in a folder", {{"da\nta/x.txt"}}, entries, bytes);
        row("carriage return", {{"a\rb.txt"}}, entries, bytes);
        // Full case folding: lower-casing alone keeps these apart, Windows does not.
        row("case collision, final sigma", {{"ΣΑΣ.txt"}, {"σας.txt"}}, entries, bytes);
        // U+212A, the Kelvin sign, case-folds to k.
        row("case collision, Kelvin sign", {{"\u212A.txt"}, {"k.txt"}}, entries, bytes);
        row("case collision of non-ASCII folders", {{"Ä/x"}, {"ä/y"}}, entries, bytes);
    }

    void hostileArchiveRefused()
    {
        QFETCH(ZipItems, items);
        QFETCH(qint64, maxEntries);
        QFETCH(qint64, maxBytes);
        // The archive lies in sub so the listing can show that nothing appears beside the
        // destination either.
        const QString archive = path("sub/update.zip");
        QVERIFY(QDir().mkpath(path("sub")));
        writeZip(archive, items);
        zipLimits() = {maxEntries, maxBytes};
        QVERIFY(!expand(archive, path("sub/package")));
        // Only the folder and the archive may remain. The package folder itself must not be
        // created.
        QCOMPARE(listTree(m_dir.path()), QStringList({"sub/", "sub/update.zip"}));
    }

    // Names that look close to the refused ones but that Windows takes as they are.
    void windowsSafeNamesAccepted()
    {
        const QString archive = path("safe.zip");
        writeZip(archive, {{".hidden"},
                           {"a.b.c"},
                           {" leading space.txt"},
                           {"x..y"},
                           {"ü/ß.txt"},
                           {"SS.txt"},
                           {"data/con sole.txt"},
                           {"ΣΑ.txt"}});
        // Checks the plan only, without writing anything. There must be no error and one planned
        // entry for each archive entry.
        const ZipPlan plan = checkZip(archive, zipLimits());
        QCOMPARE(plan.error, QString());
        QCOMPARE(plan.entries.size(), std::size_t(8));
    }
    // Names libzip will not write twice, a damaged central directory and a damaged entry: crafted bytes.
    void damagedArchiveRefused_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<int>("cut");
        // Replacing "b.txt" with "a.txt" in the raw bytes renames the second entry in both of its
        // headers, giving a duplicate name that libzip would not write.
        QTest::newRow("duplicate name") << QByteArray("b.txt") << QByteArray("a.txt") << 0;
        // Cutting the last 40 bytes removes the end-of-central-directory record, at least 22 bytes
        // long, along with part of the directory before it.
        QTest::newRow("truncated") << QByteArray() << QByteArray() << 40;
        // b.txt is stored uncompressed, so all ten copies of the digits lie in the file as
        // written. Changing them keeps every size correct, but the data no longer matches its
        // recorded checksum.
        QTest::newRow("corrupt data") << QByteArray("0123456789") << QByteArray("0123456780") << 0;
    }
    void damagedArchiveRefused()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(int, cut);
        const QString archive = path("update.zip");
        writeZip(archive,
                 {{"a.txt", "first"}, {"b.txt", QByteArray("0123456789").repeated(10), 0, false, true}});
        editFile(archive, [&](QByteArray &bytes) {
            if (!from.isEmpty())
                bytes.replace(from, to);
            // chop(0) leaves the bytes unchanged for the rows that cut nothing.
            bytes.chop(cut);
        });
        QVERIFY(!expand(archive, path("package")));
        QCOMPARE(listTree(m_dir.path()), QStringList({"update.zip"}));
    }

    // A stored entry whose headers claim 10 bytes but which holds 100: the bytes are counted while
    // writing, so the claim cannot smuggle an entry past the size limit.
    void understatedSizeRefused()
    {
        const QString archive = path("update.zip");
        writeZip(archive, {{"big.bin", QByteArray(100, 'z'), 0, false, true}});
        editFile(archive, [](QByteArray &bytes) {
            // The uncompressed size: offset 22 in the local header, 24 in the central directory entry.
            const qsizetype local = bytes.indexOf(QByteArray("PK\x03\x04", 4));
            const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
            // Sizes are little-endian and 100 fits in one byte, so writing 10 into the low byte
            // makes each header claim 10. The compressed size fields still say 100.
            bytes[local + 22] = 10;
            bytes[central + 24] = 10;
        });
        // The claimed 10 bytes would pass a limit of 50, but the 100 actually written must not.
        zipLimits().maxUnpackedBytes = 50;
        QVERIFY(!expand(archive, path("package")));
        QCOMPARE(listTree(m_dir.path()), QStringList({"update.zip"}));
    }

    // Into a fresh folder and over an existing one: folders made, files replaced, other files kept, only the
    // executable bit taken from the archive.
    void unpacksIntoNewAndExistingFolder()
    {
        const QString archive = path("update.zip");
        // The entries cover an executable, a plain file, a mode with the setuid bit (04000), a 3
        // MiB file (3 << 20 bytes) two folders deep with a non-ASCII name, and an empty folder.
        const ZipItems items{{"run", "#!/bin/sh\n", 0100755},
                             {"plain.txt", "new", 0100644},
                             {"setuid", "s", 0104755},
                             {"deep/er/ü space.txt", QByteArray(3 << 20, 'q')},
                             {"empty/"}};
        writeZip(archive, items);
        QVERIFY(expand(archive, path("fresh/package")));
        QCOMPARE(listTree(path("fresh")),
                 QStringList({"package/", "package/deep/", "package/deep/er/", "package/deep/er/ü space.txt",
                              "package/empty/", "package/plain.txt", "package/run", "package/setuid"}));
        QCOMPARE(readFile(path("fresh/package/deep/er/ü space.txt")), QByteArray(3 << 20, 'q'));
        struct stat info;
        // The umask can only be read by setting it, so it is set to 0 and the old value is put
        // straight back.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QVERIFY(::stat(QFile::encodeName(path("fresh/package/run")).constData(), &info) == 0);
        // The executable bit gives 0755 less the umask; with a umask of 022 that stays 0755. The
        // setuid entry gets the same 0755, so its 04000 bit is dropped.
        QCOMPARE(info.st_mode & 07777, 0755u & ~mask);
        QVERIFY(::stat(QFile::encodeName(path("fresh/package/setuid")).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 07777, 0755u & ~mask);
        QVERIFY(::stat(QFile::encodeName(path("fresh/package/plain.txt")).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 07777, 0644u & ~mask);

        // old already holds deep, a file the archive does not name, and plain.txt, which the
        // archive replaces.
        QVERIFY(QDir().mkpath(path("old/deep")));
        QFile kept(path("old/kept.txt"));
        QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("mine") == 4);
        kept.close();
        QFile plain(path("old/plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly) && plain.write("old") == 3);
        plain.close();
        QVERIFY(expand(archive, path("old")));
        QCOMPARE(readFile(path("old/plain.txt")), QByteArray("new"));
        QCOMPARE(readFile(path("old/kept.txt")), QByteArray("mine"));
        QCOMPARE(readFile(path("old/deep/er/ü space.txt")).size(), 3 << 20);
        // The listing includes hidden entries, so no temporary file may be left beside the
        // destination.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"fresh", "old", "update.zip"}));
    }

    // What already lies in the destination and would stop the unpacking half way refuses it up front.
    void destinationInTheWayRefused()
    {
        const QString archive = path("update.zip");
        writeZip(archive, {{"a.txt", "new"}, {"data/app.so", "new"}});
        // A file named data stands where the archive needs a folder. The refusal comes before
        // a.txt is written, so out still holds only that file.
        QVERIFY(QDir().mkpath(path("out")));
        QFile blocker(path("out/data"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!expand(archive, path("out")));
        QCOMPARE(listTree(path("out")), QStringList({"data"}));
        QVERIFY(QFile::remove(path("out/data")));
        // A symbolic link at data pointing to m_dir: following it would write app.so outside out,
        // so the archive is refused here too.
        QVERIFY(QFile::link(m_dir.path(), path("out/data")));
        QVERIFY(!expand(archive, path("out")));
        QCOMPARE(listTree(path("out")), QStringList({"data"}));
    }

    void extractPackage_data()
    {
        QTest::addColumn<ZipItems>("outer");
        QTest::addColumn<ZipItems>("inner"); // non-empty: packed as "Build.ZIP" into the outer archive
        QTest::addColumn<QString>("root");   // empty: none
        // noModule drops data/app.so from the installation, and moduleFolder adds it back as a
        // folder instead of a file.
        ZipItems noModule = installation();
        noModule.removeLast();
        ZipItems moduleFolder = noModule;
        moduleFolder << ZipItem{"data/app.so/"};
        // The expected root is a folder name inside work: package for an installation unpacked
        // directly, package_inner for one taken from Build.ZIP.
        QTest::newRow("installation at the root")
            << installation() << ZipItems() << QStringLiteral("package");
        QTest::newRow("only Build.ZIP") << ZipItems() << installation() << QStringLiteral("package_inner");
        // An installation inside a single top folder is not found: the expected root is empty.
        QTest::newRow("one folder named like the product")
            << installation("Orvane Player/") << ZipItems() << QString();
        QTest::newRow("module missing") << noModule << ZipItems() << QString();
        QTest::newRow("module is a folder") << moduleFolder << ZipItems() << QString();
        // Appending to the installation list gives the inner archive an entry that climbs two
        // levels out of its folder.
        QTest::newRow("nested archive hostile")
            << ZipItems() << (installation() << ZipItem{"../../escaped.txt"}) << QString();
        // A .zip lying beside the installation files is not treated as the package, and the root
        // stays package.
        QTest::newRow("nested archive beside files")
            << (installation() << ZipItem{"extra.zip"}) << ZipItems() << QStringLiteral("package");
    }
    void extractPackage()
    {
        QFETCH(ZipItems, outer);
        QFETCH(ZipItems, inner);
        QFETCH(QString, root);
        const QString work = path("work");
        QVERIFY(QDir().mkpath(work));
        const QString archive = path("work/update.zip");
        // The inner archive is written beside work, and its bytes become the outer archive's
        // Build.ZIP entry.
        if (!inner.isEmpty()) {
            writeZip(path("inner.zip"), inner);
            outer << ZipItem{"Build.ZIP", readFile(path("inner.zip"))};
        }
        writeZip(archive, outer);
        const std::optional<QString> found = extract(archive, work);
        // A result is expected exactly when the row names a root.
        QCOMPARE(found.has_value(), !root.isEmpty());
        if (found)
            QCOMPARE(*found, QDir(work).filePath(root));
        // From work/package_inner, "../../escaped.txt" would land at this path.
        QVERIFY(!QFile::exists(path("escaped.txt")));
        // For the hostile inner archive, the inner folder must not be left behind at all.
        if (QTest::currentDataTag() == QByteArray("nested archive hostile"))
            QVERIFY(!QFile::exists(path("work/package_inner")));
    }
};

QTEST_GUILESS_MAIN(TstUpdatePackage)
#include "tst_update_package.moc"
