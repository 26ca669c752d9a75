#include "app_error.h"
#include "secret_sealer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

using namespace orvane;

class TestSecretSealer : public QObject
{
    Q_OBJECT
  private slots:
    void sealsAndUnseals()
    {
        QTemporaryDir dir;
        const QString keyPath = dir.filePath("nested/secret.key");
        SecretSealer sealer(keyPath);
        const QByteArray clear = "p\xc3\xa4ss word";
        const QByteArray sealed = sealer.seal(clear);
        QVERIFY(!sealed.contains(clear));
        QVERIFY(sealer.seal(clear) != sealed); // fresh nonce each time
        QCOMPARE(sealer.unseal(sealed), std::optional(clear));
        QCOMPARE(SecretSealer(keyPath).unseal(sealed), std::optional(clear));
        QCOMPARE(sealer.unseal(sealer.seal({})), std::optional(QByteArray()));

        QFile key(keyPath);
        QCOMPARE(key.size(), 32);
        QCOMPARE(key.permissions() &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
        QCOMPARE(QDir(dir.filePath("nested")).entryList(QDir::Files),
                 QStringList{"secret.key"}); // no temp left
    }

    void foreignOrDamagedInputReadsAsNone_data()
    {
        QTest::addColumn<int>("flip");
        QTest::addColumn<int>("cut");
        QTest::newRow("tampered nonce") << 3 << 0;
        QTest::newRow("tampered text") << 15 << 0;
        QTest::newRow("tampered tag") << -1 << 0;
        QTest::newRow("truncated") << -100 << 5;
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
        sealed.chop(std::min<int>(cut, sealed.size() - 1));
        QCOMPARE(sealer.unseal(sealed), std::nullopt);
    }

    void otherKeyOrGarbageReadsAsNone()
    {
        QTemporaryDir dir;
        SecretSealer mine(dir.filePath("mine"));
        SecretSealer theirs(dir.filePath("theirs"));
        const QByteArray sealed = mine.seal("password");
        theirs.seal("make their key");
        QCOMPARE(theirs.unseal(sealed), std::nullopt);
        QCOMPARE(SecretSealer(dir.filePath("never created")).unseal(sealed), std::nullopt);
        QCOMPARE(mine.unseal({}), std::nullopt);
        QCOMPARE(mine.unseal(QByteArray(200, 'x')), std::nullopt);
        QCOMPARE(mine.unseal(QByteArray(1, '\x01')), std::nullopt);
    }

    void damagedKeyIsReplaced()
    {
        QTemporaryDir dir;
        const QString keyPath = dir.filePath("k");
        QFile f(keyPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("short");
        f.close();
        SecretSealer sealer(keyPath);
        QCOMPARE(sealer.unseal(sealer.seal("x")), std::optional(QByteArray("x")));
        QCOMPARE(QFile(keyPath).size(), 32);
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

QTEST_GUILESS_MAIN(TestSecretSealer)
#include "tst_secret_sealer.moc"
