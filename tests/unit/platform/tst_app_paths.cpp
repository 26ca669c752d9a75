#include "app_database.h"
#include "app_paths.h"
#include "secret_sealer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using namespace orvane;

namespace {

// The mode bits as the file system holds them.
int modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

void touch(const QString &path, int mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
}

} // namespace

class TestAppPaths : public QObject
{
    Q_OBJECT
  private slots:
    void init()
    {
        // The modes a careless creation would give; what the code sets must not depend on it.
        m_umask = ::umask(022);
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath("data")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home->filePath("cache")));
        // Whatever the running program calls itself, the folder carries the product's names.
        QCoreApplication::setOrganizationName("Someone");
        QCoreApplication::setApplicationName("something else");
    }
    void cleanup() { ::umask(m_umask); }

    void dataFolderIsCreatedPrivate()
    {
        const QString dir = appDataDir();
        QCOMPARE(dir, m_home->filePath("data/Orvane/orvane_player"));
        QCOMPARE(appCacheDir(), m_home->filePath("cache/Orvane/orvane_player"));
        QCOMPARE(modeOf(dir), 0700);
        // Parents above the data folder are the user's own business and keep their mode.
        QCOMPARE(modeOf(QFileInfo(dir).absolutePath()), 0755);
    }

    void widerDataFolderIsNarrowed()
    {
        const QString dir = m_home->filePath("data/Orvane/orvane_player");
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        QCOMPARE(appDataDir(), dir);
        QCOMPARE(modeOf(dir), 0700);
    }

    void blockedDataFolderFails()
    {
        touch(m_home->filePath("file"), 0644);
        QVERIFY(!makePrivateDir(m_home->filePath("file")));
        QVERIFY(!makePrivateDir(m_home->filePath("file/below")));
    }

    // The catalogue, its WAL companions and the key file are the user's alone, whether new or left wider
    // by an older start.
    void catalogueAndKeyFilesArePrivate_data()
    {
        QTest::addColumn<bool>("olderFilesLeftWide");
        QTest::newRow("fresh") << false;
        QTest::newRow("older files 0644") << true;
    }
    void catalogueAndKeyFilesArePrivate()
    {
        QFETCH(bool, olderFilesLeftWide);
        const QString dir = appDataDir();
        const QString dbPath = QDir(dir).filePath("orvane_player.db");
        const QString keyPath = QDir(dir).filePath("secret.key");
        if (olderFilesLeftWide) {
            {
                AppDatabase db(dbPath, std::make_shared<SecretSealer>(keyPath));
                db.getAllSources().waitForFinished();
            }
            for (const char *suffix : {"", "-wal", "-shm"}) {
                if (QFile::exists(dbPath + suffix))
                    QVERIFY(::chmod(QFile::encodeName(dbPath + suffix).constData(), 0644) == 0);
            }
            touch(dbPath + "-wal", 0644);
        }
        {
            AppDatabase db(dbPath, std::make_shared<SecretSealer>(keyPath));
            MediaSource source{.id = "s",
                               .name = "n",
                               .type = SourceType::xtream,
                               .createdAt = QDateTime::currentDateTime()};
            source.password = "secret";
            db.upsertSource(source).waitForFinished(); // seals: creates the key; writes the WAL
            QCOMPARE(db.getAllSources().result().value(0).password, std::optional<QString>("secret"));
            for (const char *suffix : {"", "-wal", "-shm"}) {
                QVERIFY2(QFile::exists(dbPath + suffix), suffix);
                QCOMPARE(modeOf(dbPath + suffix), 0600);
            }
            QCOMPARE(modeOf(keyPath), 0600);
        }
        QCOMPARE(modeOf(dir), 0700);
    }

    // The folders of the former name ("Orvane/Orvane Player") move to the current name once, whole; a
    // current folder that exists already is never overwritten or merged.
    void legacyFoldersMoveOnce_data()
    {
        QTest::addColumn<bool>("currentExists");
        QTest::newRow("only the old folders") << false;
        QTest::newRow("both exist") << true;
    }
    void legacyFoldersMoveOnce()
    {
        QFETCH(bool, currentExists);
        const QStringList roots = {m_home->filePath("data"), m_home->filePath("cache")};
        for (const QString &root : roots) {
            QVERIFY(QDir().mkpath(root + "/Orvane/Orvane Player/posters"));
            touch(root + "/Orvane/Orvane Player/orvane_player.db", 0600);
            touch(root + "/Orvane/Orvane Player/posters/one", 0600);
            if (currentExists)
                QVERIFY(QDir().mkpath(root + "/Orvane/orvane_player"));
        }

        moveLegacyAppFolders();
        moveLegacyAppFolders(); // a second start finds nothing to do

        for (const QString &root : roots) {
            const QString current = root + "/Orvane/orvane_player";
            QCOMPARE(QFile::exists(current + "/orvane_player.db"), !currentExists);
            QCOMPARE(QFile::exists(current + "/posters/one"), !currentExists);
            QCOMPARE(QFileInfo::exists(root + "/Orvane/Orvane Player/orvane_player.db"), currentExists);
        }
        QCOMPARE(QFile::exists(QDir(appDataDir()).filePath("orvane_player.db")), !currentExists);
    }

  private:
    std::unique_ptr<QTemporaryDir> m_home;
    mode_t m_umask = 022;
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_app_paths.moc"
