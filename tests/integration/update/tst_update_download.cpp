#include "app_error.h"
#include "http_client.h"
#include "test_panel.h"
#include "update_test_support.h"
#include "wait_for.h"
#include "windows_updater_service.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using orvane::AppUpdateInfo;
using orvane::UpdaterEnvironment;
using orvane::WindowsUpdaterService;
using orvane::testing::TestPanel;

Q_DECLARE_METATYPE(orvane::testing::TestPanel::Knobs)

namespace {

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

struct DownloadOutcome
{
    bool ok = false;
    QString error; // a raised error's text
    QList<double> progress;
};

QCoro::Task<DownloadOutcome> download(QUrl url, QString file)
{
    DownloadOutcome outcome;
    try {
        WindowsUpdaterService::Progress progress = [&outcome](double value) {
            outcome.progress.append(value);
        };
        QCoro::Task<bool> running = WindowsUpdaterService::_download(url, file, std::move(progress));
        outcome.ok = co_await std::move(running);
    } catch (const std::exception &error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

} // namespace

// The package download and every failure before anything is unpacked, against the real panel over
// loopback https.
class TstUpdateDownload : public QObject
{
    Q_OBJECT

  private:
    TestPanel m_panel;
    QTemporaryDir m_certs;
    QList<QSslCertificate> m_roots;
    QTemporaryDir m_temp;    // the updater's temporary folder
    QTemporaryDir m_install; // holds the "running" executable
    int m_exits = 0;
    std::unique_ptr<orvane::testing::WarningLog> m_log; // made after QTest installs its own handler

    QUrl tls(const QString &path) const { return QUrl(m_panel.tlsBaseUrl().toString() + path); }

  private slots:
    void initTestCase()
    {
        m_log = std::make_unique<orvane::testing::WarningLog>();
        QVERIFY(m_panel.start());
        const QString cert = m_certs.filePath(u"cert.pem"_qs);
        const QString key = m_certs.filePath(u"key.pem"_qs);
        if (!orvane::testing::makeCertificate(cert, key))
            QSKIP("openssl could not make a test certificate");
        QVERIFY(m_panel.startTls(cert, key));
        m_roots = QSslCertificate::fromPath(cert);
        QCOMPARE(m_roots.size(), 1);
        QFile executable(m_install.filePath(u"orvane_player"_qs));
        QVERIFY(executable.open(QIODevice::WriteOnly));
    }

    void cleanupTestCase() { m_log.reset(); }

    void init()
    {
        m_panel.clearKnobs();
        m_panel.clearRequests();
        m_log->clear();
        m_exits = 0;
        UpdaterEnvironment &env = WindowsUpdaterService::environment();
        env = UpdaterEnvironment{};
        env.executablePath = m_install.filePath(u"orvane_player"_qs);
        env.tempFolder = m_temp.path();
        env.extraCaCertificates = m_roots;
        env.exitProcess = [this] { ++m_exits; };
    }

    // With a length the progress rises to exactly 1; without one it is never reported and whatever
    // arrived counts as complete. The file holds the body either way.
    void downloadsChunkByChunk_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("content-length") << false;
        QTest::newRow("chunked") << true;
    }
    void downloadsChunkByChunk()
    {
        QFETCH(bool, chunked);
        const QByteArray body = randomBytes(3 << 20);
        m_panel.setBody(u"/package.zip"_qs, body, "application/zip");
        TestPanel::Knobs knobs;
        knobs.chunkDelayMs = chunked ? 1 : 0;
        knobs.chunkSize = 256 * 1024;
        m_panel.setKnobs(u"/package.zip"_qs, knobs);
        const QString file = m_temp.filePath(u"download.zip"_qs);
        const DownloadOutcome outcome = orvane::waitForTask(download(tls(u"/package.zip"_qs), file));
        QCOMPARE(outcome.error, QString());
        QVERIFY(outcome.ok);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll() == body);
        const auto requests = m_panel.requestsTo(u"/package.zip"_qs);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header(u"user-agent"_qs), u"OrvanePlayer/1.0"_qs);
        if (chunked) {
            QVERIFY(outcome.progress.isEmpty());
            return;
        }
        QVERIFY2(outcome.progress.size() > 2, qPrintable(QString::number(outcome.progress.size())));
        QVERIFY(std::is_sorted(outcome.progress.cbegin(), outcome.progress.cend()));
        QVERIFY(outcome.progress.constFirst() > 0.0);
        QCOMPARE(outcome.progress.constLast(), 1.0);
    }

    // Without an announced length the cap is maxPackageBytes; a short body is a failure, never a package.
    void refusesWrongSizes_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("no length, past the cap")
            << true << int(TestPanel::BodyFault::None) << u"Package larger than 100000 bytes"_qs;
        QTest::newRow("fewer bytes than announced")
            << false << int(TestPanel::BodyFault::Truncated) << u"*"_qs;
        // A server announcing more than the cap could otherwise stream that much onto the disk.
        QTest::newRow("length announced past the cap")
            << false << int(TestPanel::BodyFault::None) << u"Package larger than 100000 bytes"_qs;
    }
    void refusesWrongSizes()
    {
        QFETCH(bool, chunked);
        QFETCH(int, fault);
        QFETCH(QString, error);
        WindowsUpdaterService::environment().maxPackageBytes = 100000;
        m_panel.setBody(u"/package.zip"_qs, randomBytes(300000), "application/zip");
        TestPanel::Knobs knobs;
        knobs.chunkDelayMs = chunked ? 1 : 0;
        knobs.chunkSize = 16 * 1024;
        knobs.fault = TestPanel::BodyFault(fault);
        m_panel.setKnobs(u"/package.zip"_qs, knobs);
        const DownloadOutcome outcome =
            orvane::waitForTask(download(tls(u"/package.zip"_qs), m_temp.filePath(u"sized.zip"_qs)));
        QVERIFY(!outcome.ok);
        if (error == u"*")
            QVERIFY2(!outcome.error.isEmpty(), "a short body must raise the network error");
        else
            QCOMPARE(outcome.error, error);
    }

    // A server that trickles (one byte at a time, never idle long enough for the idle time-out) or sends
    // without end and without a length: the update fails within the rate window or at the cap, the partial
    // package is removed and the reason logged.
    void slowOrEndlessServerFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("chunkDelayMs");
        QTest::addColumn<QString>("logged");
        QTest::newRow("trickle") << QByteArray("x") << 20
                                 << u"Download slower than 1024 bytes/s for 0.3 s"_qs;
        QTest::newRow("endless, no length")
            << QByteArray("head\n") + randomBytes(16 * 1024).replace('\n', ' ') << 0
            << u"Package larger than 1000000 bytes"_qs;
    }
    void slowOrEndlessServerFails()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, chunkDelayMs);
        QFETCH(QString, logged);
        // The real cap stays near a real package: nowhere near the gigabytes an endless body could fill.
        QVERIFY(UpdaterEnvironment{}.maxPackageBytes <= qint64(512) << 20);
        UpdaterEnvironment &env = WindowsUpdaterService::environment();
        env.rateWindow = 300ms;
        env.minBytesPerSecond = 1024;
        env.maxPackageBytes = 1000000;
        m_panel.setBody(u"/package.zip"_qs, body, "application/zip");
        TestPanel::Knobs knobs;
        knobs.endless = true;
        knobs.chunkDelayMs = chunkDelayMs;
        m_panel.setKnobs(u"/package.zip"_qs, knobs);
        AppUpdateInfo update;
        update.packageUrl = tls(u"/package.zip"_qs).toString();
        update.sha256 = QString(64, u'a');
        const bool ok = orvane::waitForTask(WindowsUpdaterService::downloadAndInstall(update, [](double) {}));
        QVERIFY(!ok);
        QCOMPARE(m_exits, 0);
        QCOMPARE(orvane::testing::workFolders(m_temp.path()), QStringList());
        QCOMPARE(m_log->lines().filter(u"Windows update failed: "_qs),
                 QStringList{u"Windows update failed: "_qs + logged});
    }

    // An installation the package manager owns, or that this user cannot write, is never updated in place.
    void updatesInPlaceOnlyAnInstallationOfItsOwn_data()
    {
        QTest::addColumn<QString>("executable"); // "install": the test installation
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("own folder") << u"install"_qs << false << true;
        QTest::newRow("marked by the system package") << u"install"_qs << true << false;
        QTest::newRow("below /usr") << u"/usr/lib/orvane-player/orvane_player"_qs << false << false;
        QTest::newRow("folder not writable") << u"/proc/self/orvane_player"_qs << false << false;
    }
    void updatesInPlaceOnlyAnInstallationOfItsOwn()
    {
        QFETCH(QString, executable);
        QFETCH(bool, marked);
        QFETCH(bool, inPlace);
        const QString marker =
            m_install.filePath(QLatin1String(WindowsUpdaterService::kPackageManagedMarker));
        const auto unmark = qScopeGuard([&] { QFile::remove(marker); });
        if (marked) {
            QFile file(marker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (executable != u"install")
            WindowsUpdaterService::environment().executablePath = executable;
        QCOMPARE(orvane::waitForTask(WindowsUpdaterService::canUpdateInPlace()), inPlace);
        QVERIFY(!QFile::exists(m_install.filePath(u".update_probe"_qs)));
    }

    // The package travels over https only: a redirect to http is not followed.
    void refusesRedirectToHttp()
    {
        m_panel.setBody(u"/package.zip"_qs, randomBytes(1000), "application/zip");
        m_panel.setBody(u"/plain.zip"_qs, randomBytes(1000), "application/zip");
        TestPanel::Knobs knobs;
        knobs.redirectTo = u"/plain.zip"_qs; // on the plain listener
        m_panel.setKnobs(u"/package.zip"_qs, knobs);
        const DownloadOutcome outcome =
            orvane::waitForTask(download(tls(u"/package.zip"_qs), m_temp.filePath(u"redirected.zip"_qs)));
        QVERIFY(!outcome.ok);
        QCOMPARE(m_panel.requestsTo(u"/plain.zip"_qs).size(), 0);
    }

    // Every failure answers false, removes the work folder (or never makes one), writes nothing to the
    // installation and does not end the process; a raised error goes to the debug log.
    void failures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("digest"); // "body": the body's own, "": none
        QTest::addColumn<TestPanel::Knobs>("knobs");
        QTest::addColumn<QString>("executable"); // relative to the installation; empty: the usual one
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("logged"); // expected start of the debug line after the prefix; empty: none
        TestPanel::Knobs plain;
        TestPanel::Knobs notFound;
        notFound.status = 404;
        TestPanel::Knobs stalled;
        stalled.chunkDelayMs = 20000;
        stalled.chunkSize = 1000;
        TestPanel::Knobs truncated;
        truncated.fault = TestPanel::BodyFault::Truncated;
        QTest::newRow("http address") << u"http"_qs << u"body"_qs << plain << QString() << false << QString();
        QTest::newRow("not an address")
            << u"https://exa mple.com/p.zip"_qs << u"body"_qs << plain << QString() << false << QString();
        QTest::newRow("no digest") << u"https"_qs << QString() << plain << QString() << false
                                   << u"The update has no SHA-256 digest"_qs;
        QTest::newRow("digest mismatch")
            << u"https"_qs << QString(64, u'a') << plain << QString() << true << QString();
        QTest::newRow("status 404") << u"https"_qs << u"body"_qs << notFound << QString() << true
                                    << QString();
        QTest::newRow("stalled server")
            << u"https"_qs << u"body"_qs << stalled << QString() << true << u"No data received for 0.3 s"_qs;
        QTest::newRow("connection cut short")
            << u"https"_qs << u"body"_qs << truncated << QString() << true << u""_qs;
        // The executable's folder is a file, or does not exist: the probe cannot be written.
        QTest::newRow("folder is a file")
            << u"https"_qs << u"body"_qs << plain << u"orvane_player/orvane_player"_qs << false
            << u"Installation folder is not writable"_qs;
        QTest::newRow("folder missing") << u"https"_qs << u"body"_qs << plain << u"gone/orvane_player"_qs
                                        << false << u"Installation folder is not writable"_qs;
    }
    void failures()
    {
        QFETCH(QString, address);
        QFETCH(QString, digest);
        QFETCH(TestPanel::Knobs, knobs);
        QFETCH(QString, executable);
        QFETCH(bool, requested);
        QFETCH(QString, logged);
        const QByteArray body = randomBytes(64 * 1024);
        m_panel.setBody(u"/package.zip"_qs, body, "application/zip");
        m_panel.setKnobs(u"/package.zip"_qs, knobs);
        UpdaterEnvironment &env = WindowsUpdaterService::environment();
        env.idleTimeout = 300ms;
        if (!executable.isEmpty())
            env.executablePath = m_install.filePath(executable);
        const QStringList installed =
            QDir(m_install.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        AppUpdateInfo update;
        update.latestVersion = u"9.0.0"_qs;
        update.packageUrl = address == u"https"  ? tls(u"/package.zip"_qs).toString()
                            : address == u"http" ? m_panel.baseUrl().toString() + u"/package.zip"_qs
                                                 : address;
        if (!digest.isEmpty())
            update.sha256 = digest == u"body" ? orvane::testing::sha256Hex(body) : digest;

        bool ok = true;
        const auto run = [&]() -> QCoro::Task<void> {
            WindowsUpdaterService::Progress progress = [](double) {};
            QCoro::Task<bool> updating =
                WindowsUpdaterService::downloadAndInstall(update, std::move(progress));
            ok = co_await std::move(updating);
        };
        orvane::waitForTask(run());
        QVERIFY(!ok);
        QCOMPARE(m_exits, 0);
        QCOMPARE(orvane::testing::workFolders(m_temp.path()), QStringList());
        QCOMPARE(QDir(m_install.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), installed);
        QCOMPARE(!m_panel.requestsTo(u"/package.zip"_qs).isEmpty(), requested);
        QStringList updateLines;
        for (const QString &line : m_log->lines()) {
            if (line.startsWith(u"Windows update failed: "))
                updateLines.append(line.mid(23));
        }
        if (logged.isNull()) {
            QCOMPARE(updateLines, QStringList());
        } else {
            QCOMPARE(updateLines.size(), 1);
            QVERIFY2(updateLines[0].startsWith(logged), qPrintable(updateLines[0]));
        }
    }

    // A second update while one downloads is refused at once and leaves the first one alone.
    void secondUpdateWhileOneRunsIsRefused()
    {
        TestPanel::Knobs slow;
        slow.chunkDelayMs = 50;
        slow.chunkSize = 16 * 1024;
        const QByteArray body = randomBytes(128 * 1024);
        m_panel.setBody(u"/package.zip"_qs, body, "application/zip");
        m_panel.setKnobs(u"/package.zip"_qs, slow);
        AppUpdateInfo update;
        update.packageUrl = tls(u"/package.zip"_qs).toString();
        update.sha256 = QString(64, u'a'); // ends in a mismatch once downloaded
        bool firstDone = false;
        bool firstOk = true;
        bool secondOk = true;
        const auto first = [&]() -> QCoro::Task<void> {
            QCoro::Task<bool> updating = WindowsUpdaterService::downloadAndInstall(update, [](double) {});
            firstOk = co_await std::move(updating);
            firstDone = true;
        };
        QCoro::Task<void> running = first();
        QTRY_VERIFY(!m_panel.requestsTo(u"/package.zip"_qs).isEmpty());
        const auto second = [&]() -> QCoro::Task<void> {
            QCoro::Task<bool> updating = WindowsUpdaterService::downloadAndInstall(update, [](double) {});
            secondOk = co_await std::move(updating);
        };
        orvane::waitForTask(second());
        QVERIFY(!secondOk);
        QVERIFY(!firstDone);
        QCOMPARE(m_panel.requestsTo(u"/package.zip"_qs).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(firstDone, 10000);
        QVERIFY(!firstOk);
        QCOMPARE(orvane::testing::workFolders(m_temp.path()), QStringList());
        // Free again once the first has ended.
        orvane::waitForTask(second());
        QVERIFY(!secondOk);
        QCOMPARE(m_panel.requestsTo(u"/package.zip"_qs).size(), 2);
    }

    // Quitting mid-download ends the event loop for good: the aborted download never resumes, so the
    // partial package must go with the quit itself. Last: the network stays shut down afterwards.
    void quitMidDownloadRemovesTheWorkFolder()
    {
        TestPanel::Knobs stalled;
        stalled.chunkDelayMs = 20000;
        stalled.chunkSize = 1000;
        const QByteArray body = randomBytes(64 * 1024);
        m_panel.setBody(u"/package.zip"_qs, body, "application/zip");
        m_panel.setKnobs(u"/package.zip"_qs, stalled);
        AppUpdateInfo update;
        update.packageUrl = tls(u"/package.zip"_qs).toString();
        update.sha256 = orvane::testing::sha256Hex(body);
        QCoro::Task<bool> updating = WindowsUpdaterService::downloadAndInstall(update, [](double) {});
        QTRY_VERIFY(!m_panel.requestsTo(u"/package.zip"_qs).isEmpty());
        QCOMPARE(orvane::testing::workFolders(m_temp.path()).size(), 1);
        // What quitting does: aboutToQuit (the module aborts the network there), then no more events.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { orvane::HttpClient::shutDown(); });
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        QCOMPARE(orvane::testing::workFolders(m_temp.path()), QStringList());
        QCOMPARE(m_exits, 0);
    }
};

QTEST_GUILESS_MAIN(TstUpdateDownload)
#include "tst_update_download.moc"
