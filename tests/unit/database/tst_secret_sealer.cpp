/*
 * Tests for SecretSealer, which turns bytes into a sealed form and back using a key file at a
 * given path. The key file is created on the first seal. The tests check that a round trip returns
 * the input and that damaged, foreign or garbage input unseals to std::nullopt. They check that a
 * key file which exists but cannot be used makes seal throw AppError and unseal return nullopt,
 * and that the file is left as it was. They also check that sixteen sealers racing on first use
 * all end up with one shared key. Each test works inside a QTemporaryDir, so its key files
 * disappear with it.
 */
#include "app_error.h"
#include "secret_sealer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

using namespace orvane;

class TestSecretSealer : public QObject
{
    Q_OBJECT
  private slots:
    void sealsAndUnseals()
    {
        QTemporaryDir dir;
        // The key sits in a folder that does not exist yet, so the first seal has to create the
        // folder as well as the file.
        const QString keyPath = dir.filePath("nested/secret.key");
        SecretSealer sealer(keyPath);
        // Holds UTF-8 bytes and a space, so non-ASCII input has to survive the round trip.
        const QByteArray clear = "p\xc3\xa4ss word";
        const QByteArray sealed = sealer.seal(clear);
        QVERIFY(!sealed.contains(clear));
        QVERIFY(sealer.seal(clear) != sealed); // fresh nonce each time
        QCOMPARE(sealer.unseal(sealed), std::optional(clear));
        // A second sealer on the same path has to read the key from disk, because it shares no
        // memory with the first.
        QCOMPARE(SecretSealer(keyPath).unseal(sealed), std::optional(clear));
        // Empty input comes back as an empty array, not as nullopt, which is what damaged input
        // gives.
        QCOMPARE(sealer.unseal(sealer.seal({})), std::optional(QByteArray()));

        QFile key(keyPath);
        QCOMPARE(key.size(), 32);
        // Masks away the owner and user read/write bits: any group, other or execute bit left over
        // would fail the comparison.
        QCOMPARE(key.permissions() &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
        // Exactly one file in the folder means the key was written without leaving a temporary
        // file beside it.
        QCOMPARE(QDir(dir.filePath("nested")).entryList(QDir::Files),
                 QStringList{"secret.key"}); // no temp left
    }

    // flip is the byte to XOR with 0x01, counted from the end when negative, and -100 means no
    // flip. cut is the number of bytes chopped from the end.
    void foreignOrDamagedInputReadsAsNone_data()
    {
        QTest::addColumn<int>("flip");
        QTest::addColumn<int>("cut");
        QTest::newRow("tampered nonce") << 3 << 0;
        QTest::newRow("tampered text") << 15 << 0;
        // -1 flips the last byte of the sealed output.
        QTest::newRow("tampered tag") << -1 << 0;
        QTest::newRow("truncated") << -100 << 5;
        // cut 1000 is capped to size - 1 on the chop below, so only the first byte is left.
        QTest::newRow("header only") << -100 << 1000;
    }
    void foreignOrDamagedInputReadsAsNone()
    {
        QFETCH(int, flip);
        QFETCH(int, cut);
        QTemporaryDir dir;
        SecretSealer sealer(dir.filePath("k"));
        QByteArray sealed = sealer.seal("password");
        if (flip != -100) {
            const int at = flip < 0 ? sealed.size() + flip : flip;
            sealed[at] = char(sealed[at] ^ 0x01);
        }
        // Capping at size - 1 keeps at least one byte, so this case never falls into the
        // empty-input case. A cut of 0 chops nothing.
        sealed.chop(std::min<int>(cut, sealed.size() - 1));
        QCOMPARE(sealer.unseal(sealed), std::nullopt);
    }

    void otherKeyOrGarbageReadsAsNone()
    {
        QTemporaryDir dir;
        SecretSealer mine(dir.filePath("mine"));
        SecretSealer theirs(dir.filePath("theirs"));
        const QByteArray sealed = mine.seal("password");
        // Sealing once here creates the second key file, so the two sealers really hold different
        // keys.
        theirs.seal("make their key");
        QCOMPARE(theirs.unseal(sealed), std::nullopt);
        // A sealer whose key file was never created also reads foreign data as none.
        QCOMPARE(SecretSealer(dir.filePath("never created")).unseal(sealed), std::nullopt);
        QCOMPARE(mine.unseal({}), std::nullopt);
        QCOMPARE(mine.unseal(QByteArray(200, 'x')), std::nullopt);
        QCOMPARE(mine.unseal(QByteArray(1, '\x01')), std::nullopt);
    }

    // A key file that is there but unusable is an error: it is never replaced, so the passwords sealed
    // under it come back once the file is restored.
    void unusableKeyIsNeverReplaced_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("short") << "short";
        QTest::newRow("long") << "long";
        QTest::newRow("empty") << "empty";
        QTest::newRow("folder in its place") << "folder";
        QTest::newRow("unreadable") << "unreadable";
    }
    void unusableKeyIsNeverReplaced()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString keyPath = dir.filePath("k");
        SecretSealer sealer(keyPath);
        const QByteArray sealed = sealer.seal("password");
        QFile keyFile(keyPath);
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        // Keeps the real key, so the file can be restored at the end and the old sealed value
        // checked again.
        const QByteArray key = keyFile.readAll();
        keyFile.close();

        QByteArray left; // what the damaged file holds, and must still hold afterwards
        if (damage == "folder") {
            QVERIFY(QFile::remove(keyPath));
            QVERIFY(QDir(dir.path()).mkdir("k"));
        } else if (damage == "unreadable") {
            // Root bypasses file modes, so an unreadable file cannot be produced under it.
            if (::geteuid() == 0)
                QSKIP("file modes do not stop root");
            // Write-only for the owner leaves the content untouched, which is why left is the full
            // key.
            QVERIFY(keyFile.setPermissions(QFile::WriteOwner));
            left = key;
        } else {
            // short keeps 5 bytes, long appends one byte, and empty writes nothing over the
            // truncated file.
            left = damage == "short" ? key.left(5) : damage == "long" ? key + "x" : QByteArray();
            QVERIFY(keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            keyFile.write(left);
            keyFile.close();
        }

        // QTest fails the test if no warning matching this pattern is emitted by the calls that
        // follow.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("secret key file .* cannot be used"));
        QCOMPARE(sealer.unseal(sealed), std::nullopt);
        // A sealer created after the damage refuses the file as well; it does not build a new key.
        QCOMPARE(SecretSealer(keyPath).unseal(sealed), std::nullopt);
        try {
            sealer.seal("new password");
            QFAIL("sealed with an unusable key");
        } catch (const AppError &error) {
            QVERIFY2(error.message().contains("cannot be used"), qPrintable(error.message()));
        }
        if (damage == "folder") {
            QVERIFY(QFileInfo(keyPath).isDir());
            QVERIFY(QDir(dir.path()).rmdir("k"));
        } else {
            // Gives read permission back so the unreadable case can be read. For the other cases
            // this changes nothing that matters.
            keyFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            QVERIFY(keyFile.open(QIODevice::ReadOnly));
            // The damaged content is still there, byte for byte, so the sealer did not overwrite
            // it.
            QCOMPARE(keyFile.readAll(), left);
            keyFile.close();
            QVERIFY(keyFile.remove());
        }
        // An empty folder proves that no replacement key or temporary file was created next to the
        // damaged one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

        QVERIFY(keyFile.open(QIODevice::WriteOnly));
        keyFile.write(key);
        keyFile.close();
        // The sealer that failed earlier succeeds once the key is back, so it does not keep the
        // earlier failure.
        QCOMPARE(sealer.unseal(sealed), std::optional(QByteArray("password")));
    }

    // The key's parent path is a regular file, so neither the folder nor the key can be created.
    void pathBelowAFileIsAnError()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SecretSealer sealer(dir.filePath("file/k"));
        // The dot in the pattern matches the path separator between file and k.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("file.k cannot be used"));
        QVERIFY_THROWS_EXCEPTION(AppError, sealer.seal("x"));
        // A path that cannot hold a key makes unseal return none rather than throw.
        QCOMPARE(sealer.unseal(QByteArray(64, '\x01')), std::nullopt);
    }

    void concurrentFirstUseMakesOneKey()
    {
        QTemporaryDir dir;
        const QString keyPath = dir.filePath("k");
        QList<QFuture<QByteArray>> seals;
        for (int i = 0; i < 16; ++i)
            seals << QtConcurrent::run([keyPath] { return SecretSealer(keyPath).seal("same"); });
        for (auto &f : seals)
            QCOMPARE(SecretSealer(keyPath).unseal(f.result()), std::optional(QByteArray("same")));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSecretSealer)
#include "tst_secret_sealer.moc"
