/*
 * Runs the shipped apply_update.sh from the resources against a fresh installation folder, an
 * unpacked package and a work folder, and checks that it waits for the application, backs up what
 * it replaces, restores on a failed copy, restarts the right version, and puts its log only in
 * folders of the user. Every path holds spaces, quotes, a leading dash and non-ASCII. initTestCase
 * points TMPDIR and XDG_STATE_HOME into the temporary folder, and init rebuilds all three trees
 * before each test. The PowerShell script cannot run here, so its shipped text is matched against
 * regular expressions.
 */
#include "wait_for.h"
#include "windows_updater_service.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace orvane;

namespace {

// Passed as -ExeName; the script restarts this file inside the target folder, which is why init
// writes standIn under this name.
const QString kExe = QStringLiteral("orvane_player");

void writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    // QVERIFY and QCOMPARE record the failure and return from this helper only, which is why it
    // returns void.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
    file.close();
    // The executable bit lets the script start the application file, and lets the test check that
    // a copied file keeps its mode.
    if (executable)
        QVERIFY(
            file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An absent file reads as "<missing>", so it never equals an expected content, not even an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A stand-in application: it records its version and working folder when it is started.
QByteArray standIn(const QByteArray &version)
{
    // The file is written to the working folder, so it lands at the target folder only if the
    // script starts the application there; for example "new /…/install ü\n".
    return "#!/bin/sh\nprintf '%s %s\\n' " + version + " \"$PWD\" > restarted\n";
}

} // namespace

class TstApplyScript : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    // Spaces, quotes, a leading dash and non-ASCII in every path the script receives.
    QString m_root;
    // Target is the installation, source the unpacked package, and work holds the copied script
    // and the backup folder.
    QString m_target, m_source, m_work;

    // Follows XDG_STATE_HOME as set in initTestCase:
    // $XDG_STATE_HOME/orvane_player/orvane_update.log.
    QString stateLog() const { return QDir(m_temp.path()).filePath("state/orvane_player/orvane_update.log"); }
    QString logText() const { return QString::fromUtf8(readFile(stateLog())); }

    // Runs the script from the resources to its end, the way launchApply starts it. `environment` holds
    // "NAME=value" to set and "-NAME" to remove.
    int runScript(qint64 pid, const QStringList &environment)
    {
        const QString script = QDir(m_work).filePath("apply_update.sh");
        // /bin/sh cannot read a resource path, so the script is copied out, and QFile::copy does
        // not overwrite an existing file.
        QFile::remove(script);
        if (!QFile::copy(QStringLiteral(":/orvane/update/apply_update.sh"), script))
            return -1;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // "-XDG_STATE_HOME" removes that variable; "XDG_STATE_HOME=state" sets it, and
        // section(u'=', 1) keeps everything after the first '=', so values may hold '='.
        for (const QString &entry : environment) {
            if (entry.startsWith(u'-'))
                env.remove(entry.mid(1));
            else
                env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        }
        QProcess process;
        process.setProcessEnvironment(env);
        // Each argument is its own argv entry, never a shell string, so the odd path characters
        // reach the script unchanged.
        process.start(QStringLiteral("/bin/sh"),
                      {script, "-AppPid", QString::number(pid), "-Source", m_source, "-Target", m_target,
                       "-ExeName", kExe, "-Work", m_work});
        // -1 on a timeout or a failed copy stays apart from the script's own exit codes, 0 and 1.
        if (!process.waitForFinished(30000))
            return -1;
        return process.exitCode();
    }

  private slots:
    void initTestCase()
    {
        // Inherited through systemEnvironment by runScript and by the process launchApply starts,
        // so the script's log lands inside the temporary folder.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        qputenv("XDG_STATE_HOME", QFile::encodeName(QDir(m_temp.path()).filePath("state")));
    }

    void init()
    {
        // The last path part starts with a dash, so a path taken unquoted or as an option would
        // break the script.
        m_root = QDir(m_temp.path()).filePath(QStringLiteral("dir with 'quotes\" ü/-x"));
        QDir(m_root).removeRecursively();
        // The state folder goes too, so each test reads only its own log lines.
        QDir(QDir(m_temp.path()).filePath("state")).removeRecursively();
        m_target = m_root + "/install ü";
        m_source = m_root + "/-package";
        m_work = m_root + "/work";
        QVERIFY(QDir().mkpath(m_work));
        // The installation holds kept.txt, which the package lacks, and a tool without the
        // executable bit.
        writeFile(m_target + "/" + kExe, standIn("old"), true);
        writeFile(m_target + "/data/app.so", "old module");
        writeFile(m_target + "/tool", "old tool");
        writeFile(m_target + "/kept.txt", "not in the package");
        // The package makes tool executable and adds a nested name with a space, a leading dash
        // and ü, plus a dot file, which a shell glob would skip.
        writeFile(m_source + "/" + kExe, standIn("new"), true);
        writeFile(m_source + "/data/app.so", "new module");
        writeFile(m_source + "/tool", "new tool", true);
        writeFile(m_source + "/data/sub dir/-n ü.txt", "added");
        writeFile(m_source + "/.hidden", "added");
    }

    // launchApply starts the script detached; it waits for the application to end, backs up what it replaces,
    // installs, logs and restarts the new version in the installation folder.
    void launchApplyInstallsAndRestarts()
    {
        QProcess app;
        // sleep 1 plays the running application and ends by itself about a second later.
        app.start(QStringLiteral("sleep"), {QStringLiteral("1")});
        QVERIFY(app.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        // waitForTask only covers starting the detached script; the installation is then seen
        // through the restarted file.
        waitForTask(WindowsUpdaterService::launchApply(app.processId(), kExe, m_source, m_target, m_work));
        QTRY_COMPARE_WITH_TIMEOUT(readFile(m_target + "/restarted"), "new " + m_target.toUtf8() + "\n",
                                  20000);
        // Restarting no earlier than about 1 s after the start shows the script waited for the pid
        // to end; 900 ms leaves room for timer rounding.
        QVERIFY(clock.elapsed() >= 900);

        QCOMPARE(readFile(m_target + "/data/app.so"), QByteArray("new module"));
        QCOMPARE(readFile(m_target + "/data/sub dir/-n ü.txt"), QByteArray("added"));
        QCOMPARE(readFile(m_target + "/.hidden"), QByteArray("added"));
        // A file missing from the package is left in place rather than deleted.
        QCOMPARE(readFile(m_target + "/kept.txt"), QByteArray("not in the package"));
        QVERIFY(QFileInfo(m_target + "/tool").isExecutable());
        QCOMPARE(readFile(m_work + "/backup/" + kExe), standIn("old"));
        QCOMPARE(readFile(m_work + "/backup/data/app.so"), QByteArray("old module"));
        QCOMPARE(readFile(m_work + "/backup/tool"), QByteArray("old tool"));
        // Only files the package replaces are backed up: kept.txt was not touched and .hidden did
        // not exist before.
        QVERIFY(!QFile::exists(m_work + "/backup/kept.txt"));
        QVERIFY(!QFile::exists(m_work + "/backup/.hidden"));
        // The whole log must be exactly one line: an ISO 8601 time to the second, a space, then
        // the message.
        static const QRegularExpression line(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d Update installed\\.\\n$"));
        QVERIFY2(line.match(logText()).hasMatch(), qPrintable(logText()));
    }

    void appStillRunningSkipsUpdate()
    {
        // The test's own pid stays alive, and ORVANE_UPDATE_WAIT_SECONDS=1 cuts the wait to one
        // second, so the script gives up with exit code 1.
        QCOMPARE(runScript(QCoreApplication::applicationPid(), {"ORVANE_UPDATE_WAIT_SECONDS=1"}), 1);
        QVERIFY(logText().endsWith(" App did not exit; update skipped.\n"));
        // Leaves a moment in which a wrong restart would show up before its absence is checked.
        QTest::qWait(300);
        QVERIFY(!QFile::exists(m_target + "/restarted"));
        QCOMPARE(readFile(m_target + "/data/app.so"), QByteArray("old module"));
        // No backup folder shows that nothing was touched before the wait ended.
        QVERIFY(!QFile::exists(m_work + "/backup"));
    }

    // A folder stands where the package has a file, after the module was already replaced: the module comes
    // back from the backup and the old version starts again.
    void failedCopyRestoresPreviousFiles()
    {
        writeFile(m_source + "/data/zz.txt", "new");
        // A non-empty folder stands where the package has data/zz.txt, and zz.txt sorts after
        // app.so.
        QVERIFY(QDir().mkpath(m_target + "/data/zz.txt/blocker"));
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        // A pid whose process has already ended, so the script does not wait.
        QVERIFY(gone.waitForFinished());
        // The pause between copy attempts is cut to 0.01 s; after restoring and restarting, the
        // script still exits 0.
        QCOMPARE(runScript(pid, {"ORVANE_UPDATE_RETRY_PAUSE=0.01"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(m_target + "/restarted"), "old " + m_target.toUtf8() + "\n",
                                  20000);

        QCOMPARE(readFile(m_target + "/data/app.so"), QByteArray("old module"));
        QCOMPARE(readFile(m_target + "/" + kExe), standIn("old"));
        QVERIFY(QFileInfo(m_target + "/data/zz.txt").isDir());
        QVERIFY2(logText().contains(" Update failed, restoring previous files: "), qPrintable(logText()));
        QVERIFY(!logText().contains("Update installed."));
        // No "Could not restore" line shows that every replaced file came back.
        QVERIFY(!logText().contains("Could not restore"));
    }

    // The log lives in a folder of this user only: the state folder, else the work folder. A log name that
    // someone made in advance in the shared temporary folder (here a link to a file of theirs) is never
    // written, and a log that cannot be written does not stop the update.
    void logStaysInAFolderOfTheUser_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("log"); // relative to the temporary folder; "work" for the work folder
        // An empty log column means no folder can take the log, yet the update must still finish.
        QTest::newRow("state folder") << QStringList() << "state/orvane_player/orvane_update.log";
        QTest::newRow("no state folder") << QStringList{"-XDG_STATE_HOME"} << "work";
        // A relative XDG_STATE_HOME is not used, as the XDG base directory rules require, so the
        // log goes to the work folder.
        QTest::newRow("relative state folder") << QStringList{"XDG_STATE_HOME=state"} << "work";
        // No folder can be made below /proc/self, so the state folder cannot be used.
        QTest::newRow("state folder unusable") << QStringList{"XDG_STATE_HOME=/proc/self/orvane"} << "work";
        QTest::newRow("no log at all") << QStringList{"XDG_STATE_HOME=/proc/self/orvane"} << QString();
    }
    void logStaysInAFolderOfTheUser()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, log);
        const QString planted = QDir(m_temp.path()).filePath("orvane_update.log");
        const QString theirs = QDir(m_temp.path()).filePath("theirs.txt");
        writeFile(theirs, "their file\n");
        QFile::remove(planted);
        // A symlink under the log name in TMPDIR points to another file, whose content is checked
        // afterwards.
        QVERIFY(QFile::link(theirs, planted));
        const QString workLog = m_work + "/orvane_update.log";
        if (log.isEmpty())
            QVERIFY(QDir().mkpath(workLog)); // a folder where the log would go
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QCOMPARE(runScript(pid, environment), 0);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(m_target + "/restarted"), "new " + m_target.toUtf8() + "\n",
                                  20000);
        QCOMPARE(readFile(theirs), QByteArray("their file\n"));
        if (log.isEmpty())
            return;
        const QString written = log == "work" ? workLog : QDir(m_temp.path()).filePath(log);
        QVERIFY2(readFile(written).endsWith(" Update installed.\n"), qPrintable(written));
        // With the work folder fallback, nothing may be written to the state log.
        if (log == "work")
            QVERIFY(!QFile::exists(stateLog()));
    }

    // A folder name may end in a line break, which a shell command substitution would drop: the update
    // must land in that folder, not in a sibling without the break.
    void pathEndingInALineBreak()
    {
        // $(...) drops trailing line breaks, so a path taken through command substitution would
        // name the sibling without the break.
        QVERIFY(QDir().rename(m_target, m_target + "\n"));
        m_target += "\n";
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QCOMPARE(runScript(pid, {}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(m_target + "/restarted"), "new " + m_target.toUtf8() + "\n",
                                  20000);
        QCOMPARE(readFile(m_target + "/data/app.so"), QByteArray("new module"));
        // The sibling without the line break must not have been created.
        QVERIFY(!QFileInfo::exists(m_target.chopped(1)));
    }

    // The PowerShell script cannot run here; its contract is read from the shipped text.
    void powershellScriptContract_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("parameters") << R"(param\(\s*\[Parameter\(Mandatory = \$true\)\]\[int\]\$AppPid,\s*)"
                                       R"(\[Parameter\(Mandatory = \$true\)\]\[string\]\$Source,\s*)"
                                       R"(\[Parameter\(Mandatory = \$true\)\]\[string\]\$Target,\s*)"
                                       R"(\[Parameter\(Mandatory = \$true\)\]\[string\]\$ExeName,\s*)"
                                       R"(\[Parameter\(Mandatory = \$true\)\]\[string\]\$Work\s*\))";
        QTest::newRow("stops at errors") << R"(\$ErrorActionPreference = 'Stop')";
        // Unlike the shell script, the log sits directly in $env:TEMP.
        QTest::newRow("log file") << R"(\[System\.IO\.Path\]::Combine\(\$env:TEMP, 'orvane_update\.log'\))";
        // The empty catch means a failing log write never stops the update.
        QTest::newRow("log never stops the script")
            << R"(function Write-UpdateLog\(\[string\]\$Message\) \{\s*try \{[^}]*AppendAllText[^}]*\}\s*catch \{\s*\}\s*\})";
        QTest::newRow("sortable date") << R"(\(Get-Date\)\.ToString\('s'\) \+ ' ' \+ \$Message)";
        QTest::newRow("utf-8 log") << R"(AppendAllText\(\$logFile, \$line, \$utf8\))";
        // A copy is tried at most 20 times, 500 ms apart.
        QTest::newRow("20 attempts") << R"(if \(\$attempt -ge 20\) \{ throw \})";
        QTest::newRow("500 ms pause") << R"(Start-Sleep -Milliseconds 500)";
        QTest::newRow("literal copy") << R"(\[System\.IO\.File\]::Copy\(\$From, \$To, \$true\))";
        QTest::newRow("60 s wait")
            << R"(WaitForExit\(60000\)\) \{\s*Write-UpdateLog 'App did not exit; update skipped\.'\s*exit 1)";
        QTest::newRow("literal walk")
            << R"(\[System\.IO\.Directory\]::GetFiles\(\$sourceRoot, '\*', \[System\.IO\.SearchOption\]::AllDirectories\))";
        QTest::newRow("installed") << R"(Write-UpdateLog 'Update installed\.')";
        QTest::newRow("failed")
            << R"(Write-UpdateLog \('Update failed, restoring previous files: ' \+ \$_\))";
        QTest::newRow("restore")
            << R"(Write-UpdateLog \('Could not restore ' \+ \$relative \+ ' : ' \+ \$_\))";
        // The final $ requires starting the application in the target folder to be the last
        // statement of the script.
        QTest::newRow("restart")
            << R"(\}\s*\$start = New-Object System\.Diagnostics\.ProcessStartInfo\s*)"
               R"(\$start\.FileName = \[System\.IO\.Path\]::Combine\(\$Target, \$ExeName\)\s*)"
               R"(\$start\.WorkingDirectory = \$Target\s*\$start\.UseShellExecute = \$false\s*)"
               R"(\[System\.Diagnostics\.Process\]::Start\(\$start\) \| Out-Null\s*$)";
    }
    void powershellScriptContract()
    {
        QFETCH(QString, pattern);
        const QString script =
            QString::fromUtf8(readFile(QStringLiteral(":/orvane/update/apply_update.ps1")));
        // Patterns are not anchored, so each may match anywhere in the script.
        QVERIFY2(QRegularExpression(pattern).match(script).hasMatch(), qPrintable(pattern));
    }
    // Cmdlets read '[' and ']' in a path as a wildcard: no path reaches one outside -LiteralPath.
    void powershellPassesPathsLiterally()
    {
        const QString script =
            QString::fromUtf8(readFile(QStringLiteral(":/orvane/update/apply_update.ps1")));
        // -Path\b does not match -LiteralPath, since there "Path" follows "Literal" and not a
        // dash, and \b keeps longer names such as -PathType apart.
        static const QRegularExpression wildcardPath(
            QStringLiteral(R"((Join-Path|Copy-Item|Test-Path|Get-Item|Get-ChildItem|Start-Process|)"
                           R"(New-Item|Remove-Item|Move-Item|-Path\b|-FilePath\b|-Destination\b))"));
        const QRegularExpressionMatch found = wildcardPath.match(script);
        // The failure message shows the first forbidden word found.
        QVERIFY2(!found.hasMatch(), qPrintable(found.captured()));
    }
};

QTEST_GUILESS_MAIN(TstApplyScript)
#include "tst_apply_script.moc"
