/*
 * Tests KeepDisplayOn against a real D-Bus. initTestCase writes a bus config, starts a private
 * dbus-daemon, points DBUS_SESSION_BUS_ADDRESS at it and opens a second connection named
 * "desktop". On that connection ScreenSaverDouble is exported as org.freedesktop.ScreenSaver, so
 * the holder's Inhibit and UnInhibit calls cross the bus and are recorded with their object path.
 * init creates a fresh double and makes any warning fail the test; cleanup unregisters it. Without
 * dbus-daemon the bus tests are skipped. When kChildVariable is set, main runs runWithoutBus
 * instead of the tests, for noSessionBusIsQuiet.
 */
#include "keep_display_on.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

using orvane::KeepDisplayOn;

namespace {

// The bus name and the two object paths that the holder's calls arrive on in these tests.
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kUsualPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kShortPath = QStringLiteral("/ScreenSaver");

// Set in the child process that meets a session bus address leading nowhere.
constexpr char kChildVariable[] = "ORVANE_KEEP_AWAKE_CHILD";

// A private bus: service activation off, so nothing installed on the machine can answer for the desktop.
// (No raw string here: moc 6.4 loses its way in one.)
const char kBusConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

} // namespace

// Plays the desktop's screen saver on its own connection, so calls really cross the bus.
class ScreenSaverDouble : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

  public:
    // One recorded Inhibit call: the object path it arrived on and its two string arguments.
    struct Call
    {
        QString path;
        QStringList arguments;
    };
    // Recorded calls and the test switches. refuse answers AccessDenied; holdAnswers keeps the
    // reply back until answerHeldCalls. nextCookie starts at 41, so the first two holders get 41
    // and 42.
    QList<Call> inhibits;
    QList<uint> released;
    QStringList releasePaths;
    bool refuse = false;
    bool holdAnswers = false;
    QList<QDBusMessage> heldCalls;
    uint nextCookie = 41;

    // Replies to the held calls in arrival order, each with the next cookie. A delayed reply has
    // to be sent explicitly, so the desktop connection must be set first.
    void answerHeldCalls()
    {
        for (const QDBusMessage &call : std::as_const(heldCalls))
            m_connection.send(call.createReply(nextCookie++));
        heldCalls.clear();
    }
    void setConnection(const QDBusConnection &connection) { m_connection = connection; }

  public Q_SLOTS:
    // Records the call before deciding, so refused and held calls still count. With a delayed or
    // error reply, QtDBus discards the returned 0.
    uint Inhibit(const QString &application, const QString &reason)
    {
        inhibits.append({message().path(), {application, reason}});
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
            return 0;
        }
        if (holdAnswers) {
            setDelayedReply(true);
            // The message is kept, so its reply can be created and sent later.
            heldCalls.append(message());
            return 0;
        }
        return nextCookie++;
    }
    // Records every release with its path, so tests can tell which cookie went back on which
    // object.
    void UnInhibit(uint cookie)
    {
        released.append(cookie);
        releasePaths.append(message().path());
    }

  private:
    // Constructed with an empty name, this connection stays unusable until setConnection.
    QDBusConnection m_connection{QString()};
};

class TstKeepDisplayOn : public QObject
{
    Q_OBJECT

  private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_skipReason;
    std::unique_ptr<QDBusConnection> m_desktop;
    std::unique_ptr<ScreenSaverDouble> m_saver;
    QString m_saverPath;

    // Puts the screen saver on the bus, its object at `path`; an empty path leaves the bus without it.
    bool offerScreenSaver(const QString &path)
    {
        // No desktop connection means initTestCase stopped early because dbus-daemon was missing.
        if (!m_desktop)
            return false;
        // Nothing is registered and m_saverPath stays empty, so cleanup has nothing to remove.
        if (path.isEmpty())
            return true;
        m_saver->setConnection(*m_desktop);
        m_saverPath = path;
        // The object is registered before the name is claimed, so a caller that finds the name
        // also finds the object.
        return m_desktop->registerObject(path, m_saver.get(), QDBusConnection::ExportAllSlots) &&
               m_desktop->registerService(kService);
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            m_skipReason = QStringLiteral("dbus-daemon is not installed (Debian package dbus-daemon)");
            return;
        }
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // %1 becomes the temporary directory, where the daemon makes its socket.
        file.write(QString::fromLatin1(kBusConfig).arg(m_dir.path()).toUtf8());
        file.close();

        // --print-address writes the bus address as the first stdout line; --nofork keeps the
        // daemon as this child process, so terminate stops it.
        m_daemon.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                                QStringLiteral("--nofork")});
        QVERIFY2(m_daemon.waitForStarted(5000), qPrintable(m_daemon.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 5000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        // Before anything in this process touches the session bus: the address is read once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        // Opening the default session bus here checks that the variable took effect.
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // A separate named connection gives the double its own unique bus name, so calls from the
        // default connection travel through the daemon.
        m_desktop = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("desktop")));
        QVERIFY(m_desktop->isConnected());
    }

    void init()
    {
        // Nothing here may complain: a missing screen saver is an ordinary desktop.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        m_saver = std::make_unique<ScreenSaverDouble>();
    }

    void cleanup()
    {
        if (m_desktop && !m_saverPath.isEmpty()) {
            m_desktop->unregisterService(kService);
            m_desktop->unregisterObject(m_saverPath);
        }
        m_saverPath.clear();
        m_saver.reset();
    }

    void cleanupTestCase()
    {
        // Drops the named connection before the daemon goes away.
        if (m_desktop)
            QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
        m_desktop.reset();
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }

    void holdersReleaseTheirOwnCookie_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("usual object path") << kUsualPath;
        QTest::newRow("short object path only") << kShortPath;
    }

    void holdersReleaseTheirOwnCookie()
    {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QFETCH(QString, path);
        QVERIFY(offerScreenSaver(path));

        auto first = std::make_unique<KeepDisplayOn>(QStringLiteral("Playing video"));
        QSignalSpy firstHeld(first.get(), &KeepDisplayOn::heldChanged);
        // Nothing is held until the screen saver's answer arrives.
        QVERIFY(!first->isHeld()); // only the answer makes it held
        QTRY_VERIFY(first->isHeld());
        auto second = std::make_unique<KeepDisplayOn>(QStringLiteral("Playing video"));
        QTRY_VERIFY(second->isHeld());
        // The first holder reports being held once.
        QCOMPARE(firstHeld.count(), 1);

        QCOMPARE(m_saver->inhibits.size(), 2);
        QCOMPARE(m_saver->inhibits.at(0).path, path);
        // The application name and the reason given to the constructor.
        QCOMPARE(m_saver->inhibits.at(0).arguments,
                 QStringList({QStringLiteral("Orvane Player"), QStringLiteral("Playing video")}));
        QVERIFY(m_saver->released.isEmpty());

        // Cookies are 41 and 42 in call order.
        first.reset();
        // Each holder returns the cookie it was given, on the same path its Inhibit used.
        QTRY_COMPARE(m_saver->released, QList<uint>({41}));
        second.reset();
        QTRY_COMPARE(m_saver->released, QList<uint>({41, 42}));
        QCOMPARE(m_saver->releasePaths, QStringList({path, path}));
    }

    void holderGoneBeforeTheAnswerStillReleases()
    {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QVERIFY(offerScreenSaver(kUsualPath));
        // The Inhibit reply is held back, so the holder can be destroyed while the call is still
        // open.
        m_saver->holdAnswers = true;
        auto holder = std::make_unique<KeepDisplayOn>(QStringLiteral("Playing video"));
        QTRY_COMPARE(m_saver->heldCalls.size(), 1);
        holder.reset();

        m_saver->answerHeldCalls();
        // The late answer's cookie is still returned, on the path the call used.
        QTRY_COMPARE(m_saver->released, QList<uint>({41}));
        QCOMPARE(m_saver->releasePaths, QStringList({kUsualPath}));
    }

    void nothingToHoldIsQuiet_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<int>("calls");
        QTest::newRow("no screen saver on the bus") << QString() << false << 0;
        QTest::newRow("screen saver refuses") << kUsualPath << true << 1;
        // The first path answers "no such object", the second is tried once.
        QTest::newRow("screen saver at an unknown path") << QStringLiteral("/elsewhere") << false << 0;
    }

    // In each case no heldChanged arrives, nothing is released, and no warning is printed.
    void nothingToHoldIsQuiet()
    {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QFETCH(QString, path);
        QFETCH(bool, refuse);
        QFETCH(int, calls);
        QVERIFY(offerScreenSaver(path));
        m_saver->refuse = refuse;

        auto holder = std::make_unique<KeepDisplayOn>(QStringLiteral("Playing video"));
        QSignalSpy held(holder.get(), &KeepDisplayOn::heldChanged);
        QTRY_COMPARE(m_saver->inhibits.size(), calls);
        // 300 ms with no heldChanged, which also gives a late answer time to arrive.
        QVERIFY(!held.wait(300));
        QVERIFY(!holder->isHeld());
        holder.reset();
        // Gives a release call time to cross the bus before checking that none came.
        QTest::qWait(100);
        QVERIFY(m_saver->released.isEmpty());
    }

    // The session bus address leads nowhere: a child process, since libdbus reads the address only once.
    void noSessionBusIsQuiet()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("nothing-here")));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(10000));
        const QByteArray errors = child.readAllStandardError();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // A non-zero code means the holder reported held; stderr is passed along as the message.
        QVERIFY2(child.exitCode() == 0, errors.constData());
        // Empty stderr means nothing warned when the bus was missing.
        QVERIFY2(errors.isEmpty(), errors.constData());
    }
};

// Child side of noSessionBusIsQuiet: exit code 0 when the holder stayed quietly unheld.
static int runWithoutBus()
{
    // 3 marks the one failure this child reports: being held without a bus.
    int code = 0;
    {
        KeepDisplayOn holder(QStringLiteral("Playing video"));
        // Gives any connection attempt time to fail before asking.
        QTest::qWait(200);
        code = holder.isHeld() ? 3 : 0;
    }
    // The holder is destroyed at the end of the block; this short wait lets deferred work print
    // before the process exits.
    QTest::qWait(50);
    return code;
}

// A hand-written main, so the child branch runs before qExec and the child never runs the test
// functions.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runWithoutBus();
    TstKeepDisplayOn test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keep_display_on.moc"
