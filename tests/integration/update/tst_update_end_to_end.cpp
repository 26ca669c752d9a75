#include "test_panel.h"
#include "update_test_support.h"
#include "wait_for.h"
#include "windows_updater_service.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

using orvane::AppUpdateInfo;
using orvane::UpdaterEnvironment;
using orvane::WindowsUpdaterService;
using orvane::testing::TestPanel;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool run(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning().noquote() << program << arguments << process.readAllStandardError();
        return false;
    }
    return true;
}

// The stand-in installation laid out by the build's own install rules; answers its lib/orvane-player.
QString installStandIn(const QString &prefix)
{
    if (!run(u"cmake"_qs, {u"--install"_qs, QStringLiteral(ORVANE_BUILD_DIR), u"--component"_qs,
                           u"update_standin"_qs, u"--prefix"_qs, prefix}))
        return {};
    return QDir(prefix).filePath(u"lib/orvane-player"_qs);
}

// A ZIP of the folder's contents at its root, as the portable package holds them, written by CMake's
// archiver (the one CPack uses) or by Info-ZIP.
QByteArray zipFolder(const QString &folder, const QString &zip, const QString &archiver)
{
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const bool made =
        archiver == u"cmake"
            ? run(u"cmake"_qs, QStringList{u"-E"_qs, u"tar"_qs, u"cf"_qs, zip, u"--format=zip"_qs} + entries,
                  folder)
            : run(u"zip"_qs, QStringList{u"-qr"_qs, zip} + entries, folder);
    return made ? readFile(zip) : QByteArray();
}

} // namespace

// A real update over loopback https: the package of a "newer" stand-in installation is downloaded,
// verified, unpacked, and the apply script replaces the running stand-in's installation and restarts it.
class TstUpdateEndToEnd : public QObject
{
    Q_OBJECT

  private:
    TestPanel m_panel;
    QTemporaryDir m_temp; // TMPDIR of the script, the updater's temporary folder, the installations
    QList<QSslCertificate> m_roots;
    QString m_install; // the installation being updated
    QString m_marker;
    QProcess m_running; // the "application" the script waits for
    int m_exits = 0;

    QString tempPath(const QString &name) const { return QDir(m_temp.path()).filePath(name); }

    // Serves the package made from a fresh "newer" installation, changed by `edit`.
    template <typename Edit>
    AppUpdateInfo serveNewer(const QString &name, Edit edit, const QString &archiver = u"zip"_qs)
    {
        const QString newer = installStandIn(tempPath(name));
        if (newer.isEmpty() || !writeFile(newer + u"/version.txt"_qs, "2.0.0\n") ||
            !writeFile(newer + u"/data/app.so"_qs, "application module 2.0.0\n"))
            return {};
        edit(newer);
        const QByteArray zip = zipFolder(newer, tempPath(name + u".zip"_qs), archiver);
        m_panel.setBody(u"/"_qs + name + u".zip"_qs, zip, "application/zip");
        AppUpdateInfo update;
        update.latestVersion = u"2.0.0"_qs;
        update.packageUrl = m_panel.tlsBaseUrl().toString() + u"/"_qs + name + u".zip"_qs;
        update.sha256 = orvane::testing::sha256Hex(zip).toUpper(); // case is ignored
        return update;
    }

    bool install(const AppUpdateInfo &update)
    {
        bool ok = false;
        const auto updating = [&]() -> QCoro::Task<void> {
            WindowsUpdaterService::Progress progress = [](double) {};
            QCoro::Task<bool> task = WindowsUpdaterService::downloadAndInstall(update, std::move(progress));
            ok = co_await std::move(task);
        };
        orvane::waitForTask(updating());
        return ok;
    }

    QString logText() const
    {
        return QString::fromUtf8(readFile(tempPath(u"state/orvane_player/orvane_update.log"_qs)));
    }

  private slots:
    void initTestCase()
    {
        const QString cert = tempPath(u"cert.pem"_qs);
        const QString key = tempPath(u"key.pem"_qs);
        if (!orvane::testing::makeCertificate(cert, key))
            QSKIP("openssl could not make a test certificate");
        QVERIFY(m_panel.start());
        QVERIFY(m_panel.startTls(cert, key));
        m_roots = QSslCertificate::fromPath(cert);
        // Inherited by the detached script and the stand-in it restarts.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        qputenv("XDG_STATE_HOME", QFile::encodeName(tempPath(u"state"_qs)));
        qputenv("ORVANE_UPDATE_RETRY_PAUSE", "0.01");
        m_marker = tempPath(u"restarted.txt"_qs);
        qputenv("ORVANE_STANDIN_MARKER", QFile::encodeName(m_marker));
    }

    void init()
    {
        QFile::remove(m_marker);
        QFile::remove(tempPath(u"state/orvane_player/orvane_update.log"_qs));
        const QString tag = QString::fromLatin1(QTest::currentTestFunction()) +
                            QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0);
        m_install = installStandIn(tempPath(tag + u"-old"_qs));
        QVERIFY(!m_install.isEmpty());
        QCOMPARE(readFile(m_install + u"/version.txt"_qs), QByteArray("1.0.0\n"));
        // Ends by itself a moment later, as the application does after handing over.
        m_running.start(u"sleep"_qs, {u"1"_qs});
        QVERIFY(m_running.waitForStarted());
        m_exits = 0;
        UpdaterEnvironment &env = WindowsUpdaterService::environment();
        env = UpdaterEnvironment{};
        env.executablePath = m_install + u"/orvane_player"_qs;
        env.processId = m_running.processId();
        env.tempFolder = tempPath(tag + u"-work"_qs);
        QVERIFY(QDir().mkpath(env.tempFolder));
        env.extraCaCertificates = m_roots;
        env.exitProcess = [this] { ++m_exits; };
    }

    void cleanup() { m_running.waitForFinished(5000); }

    void installsAndRestartsTheNewVersion_data()
    {
        QTest::addColumn<QString>("archiver");
        QTest::newRow("cmake (as CPack)") << u"cmake"_qs;
        QTest::newRow("zip") << u"zip"_qs;
    }
    void installsAndRestartsTheNewVersion()
    {
        QFETCH(QString, archiver);
        const AppUpdateInfo update = serveNewer(
            u"newer-"_qs + archiver, [](const QString &) {}, archiver);
        QVERIFY(update.sha256);
        QVERIFY(install(update));
        QCOMPARE(m_exits, 1);
        const QStringList work =
            orvane::testing::workFolders(WindowsUpdaterService::environment().tempFolder);
        QCOMPARE(work.size(), 1); // kept after success
        const QString workFolder = WindowsUpdaterService::environment().tempFolder + u"/"_qs + work[0];

        QTRY_VERIFY_WITH_TIMEOUT(readFile(m_marker).startsWith("version=2.0.0"), 30000);
        QCOMPARE(readFile(m_marker), QByteArray("version=2.0.0 args=\n")); // started once, without arguments
        QCOMPARE(readFile(m_install + u"/version.txt"_qs), QByteArray("2.0.0\n"));
        QCOMPARE(readFile(m_install + u"/data/app.so"_qs), QByteArray("application module 2.0.0\n"));
        QCOMPARE(readFile(workFolder + u"/backup/version.txt"_qs), QByteArray("1.0.0\n"));
        QCOMPARE(readFile(workFolder + u"/backup/data/app.so"_qs), QByteArray("application module 1.0.0\n"));
        QVERIFY2(logText().contains(u"Update installed."_qs), qPrintable(logText()));
        QVERIFY(!QFile::exists(m_install + u"/.update_probe"_qs));
    }

    // A copy that fails half way (a folder where the package has a file, copied after the module and the
    // executable): every replaced file comes back and the old version is started again.
    void restoresTheOldVersionWhenACopyFails()
    {
        const AppUpdateInfo update = serveNewer(
            u"blocked"_qs, [](const QString &newer) { writeFile(newer + u"/zz_late"_qs, "late\n"); });
        QVERIFY(update.sha256);
        QVERIFY(QDir().mkpath(m_install + u"/zz_late/inside"_qs));
        QVERIFY(install(update));
        QCOMPARE(m_exits, 1);

        QTRY_VERIFY_WITH_TIMEOUT(!readFile(m_marker).startsWith("<missing>"), 30000);
        QCOMPARE(readFile(m_marker), QByteArray("version=1.0.0 args=\n"));
        QCOMPARE(readFile(m_install + u"/version.txt"_qs), QByteArray("1.0.0\n"));
        QCOMPARE(readFile(m_install + u"/data/app.so"_qs), QByteArray("application module 1.0.0\n"));
        QVERIFY(QFileInfo(m_install + u"/zz_late"_qs).isDir());
        QVERIFY2(logText().contains(u"Update failed, restoring previous files: "_qs), qPrintable(logText()));
        QVERIFY(!logText().contains(u"Update installed."_qs));
    }

    // A complete package under a digest that is not its own, and a matching package without the
    // application module: false, nothing unpacked is kept, the installation untouched, no restart.
    void refusesBadPackages_data()
    {
        QTest::addColumn<bool>("wrongDigest");
        QTest::addColumn<bool>("withModule");
        QTest::newRow("digest mismatch") << true << true;
        QTest::newRow("no data/app.so") << false << false;
    }
    void refusesBadPackages()
    {
        QFETCH(bool, wrongDigest);
        QFETCH(bool, withModule);
        AppUpdateInfo update = serveNewer(QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0),
                                          [withModule](const QString &newer) {
                                              if (!withModule)
                                                  QDir(newer + u"/data"_qs).removeRecursively();
                                          });
        QVERIFY(update.sha256);
        if (wrongDigest)
            update.sha256 = orvane::testing::sha256Hex("another package");
        QVERIFY(!install(update));
        QCOMPARE(m_exits, 0);
        QCOMPARE(orvane::testing::workFolders(WindowsUpdaterService::environment().tempFolder),
                 QStringList());
        QCOMPARE(readFile(m_install + u"/version.txt"_qs), QByteArray("1.0.0\n"));
        QCOMPARE(readFile(m_install + u"/data/app.so"_qs), QByteArray("application module 1.0.0\n"));
        QTest::qWait(300); // no script started: nothing restarts
        QVERIFY(!QFile::exists(m_marker));
    }
};

QTEST_GUILESS_MAIN(TstUpdateEndToEnd)
#include "tst_update_end_to_end.moc"
