/*
 * Tests for PreferencesService, a store of user settings in an INI file. The store is built on a
 * path, loaded by the init() coroutine and changed by setters that also return tasks. Each test
 * gets its own temporary folder. openStore builds and loads a store, waitForTask blocks on each
 * task, and letting a store go out of scope at the end of a block stands in for a restart.
 * FileReplacements counts files renamed onto the store's name, which shows how many saves hit the
 * disk. FileSizeLimit makes writes fail as on a full disk, to show that a refused save is logged,
 * never thrown, and kept in memory.
 */
#include "preferences_service.h"
#include "wait_for.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;

namespace {

// Loads the store before returning it, so every getter already answers with what the file held;
// returning a unique_ptr lets a test end the store at a block's close and reopen the same path.
std::unique_ptr<PreferencesService> openStore(const QString &path)
{
    auto prefs = std::make_unique<PreferencesService>(path);
    waitForTask(prefs->init());
    return prefs;
}

// Overwrites any existing file with the raw bytes; a failed open is recorded as a test failure,
// but the QVERIFY only returns from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// An unopenable or missing file reads as empty, so content checks on it simply fail rather than
// crash.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Runs the task to its end and reports whether any exception escaped it; the refused-write test
// uses this to show that setters complete even when the save fails.
bool throws(QCoro::Task<void> task)
{
    try {
        waitForTask(std::move(task));
    } catch (...) {
        return true;
    }
    return false;
}

// Counts how often `name` in `folder` is replaced by a newly written file (an atomic save renames one in).
class FileReplacements
{
  public:
    // Only the folder is watched, because a file renamed onto the name is an event of the folder;
    // the descriptor is non-blocking so count() can drain it without waiting.
    FileReplacements(const QString &folder, QString name)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_name(std::move(name))
    {
        // Moves out are watched too: the kernel merges identical events that follow each other unread.
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~FileReplacements() { ::close(m_fd); }
    FileReplacements(const FileReplacements &) = delete;
    FileReplacements &operator=(const FileReplacements &) = delete;

    // Adds every queued event that moved a file named m_name into the folder, then returns the
    // running total, so calls accumulate. One atomic save gives one such event, so count() is 1.
    // The read loop ends when the non-blocking read finds the queue empty and returns -1.
    int count()
    {
        // Aligned for inotify_event so the cast below reads each header at a valid address.
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            // Events vary in length: a fixed header followed by len bytes of name, so the cursor
            // steps over both.
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // An event with len 0 concerns the watched folder itself and carries no name, so
                // it is skipped before the name is read.
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && QFile::decodeName(event->name) == m_name)
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

  private:
    int m_fd;
    QString m_name;
    int m_count = 0;
};

// Caps the size of any file this process writes, as a full disk would, even for root (which ignores file
// modes). Every other file write of the process fails too while it holds, so it is held only around saves.
class FileSizeLimit
{
  public:
    // Only the soft limit is lowered. The old pair is kept for the destructor, and the hard limit
    // stays as it was, so raising the limit back is allowed. With bytes = 0, any write that would
    // grow a file past zero bytes is refused.
    explicit FileSizeLimit(qint64 bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN); // a refused write then fails with EFBIG instead of ending the process
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts back the saved limits; SIGXFSZ stays ignored for the rest of the process.
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    // Zero-initialized so the destructor restores defined values even if getrlimit failed.
    rlimit m_old{};
};

} // namespace

class TestPreferencesService : public QObject
{
    Q_OBJECT

  private slots:
    // Replacing the pointer deletes the previous test's folder, so every test starts with no store
    // file.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // No file exists yet, so each getter shows its built-in default: unset optionals, true for
    // auto-resume, "fit" for the aspect, and zero counters.
    void freshStoreHasDefaults()
    {
        const auto prefs = openStore(storePath());
        QCOMPARE(prefs->disclaimerAccepted(), false);
        QCOMPARE(prefs->localeCode(), std::nullopt);
        QCOMPARE(prefs->activeSourceId(), std::nullopt);
        QCOMPARE(prefs->autoResume(), true);
        QCOMPARE(prefs->defaultAspect(), QStringLiteral("fit"));
        QCOMPARE(prefs->lastEpgSyncedAtMs(), std::nullopt);
        QVERIFY(prefs->dismissedRemotePlaylistIds().isEmpty());
        QCOMPARE(prefs->pinHash(), std::nullopt);
        QCOMPARE(prefs->pinSalt(), std::nullopt);
        QCOMPARE(prefs->pinFailedAttempts(), 0);
        QCOMPARE(prefs->pinLockedUntilMs(), 0);
    }

    // The values are chosen so a store that reads text back as other types would fail. "16:9"
    // stays text, 1'700'000'000'123 needs more than 32 bits, and -5 shows that a negative lock
    // time survives.
    void valuesKeepTheirTypesAcrossARestart()
    {
        {
            const auto prefs = openStore(storePath());
            waitForTask(prefs->setDisclaimerAccepted());
            waitForTask(prefs->setLocaleCode(QStringLiteral("tr")));
            // Commas, a leading @ and number-like text must come back as the same text.
            waitForTask(prefs->setActiveSourceId(QStringLiteral("remote_7, b")));
            waitForTask(prefs->setAutoResume(false));
            waitForTask(prefs->setDefaultAspect(QStringLiteral("16:9")));
            waitForTask(prefs->setLastEpgSyncedAtMs(1'700'000'000'123));
            waitForTask(prefs->setPin(QStringLiteral("@hash"), QStringLiteral("1234")));
            waitForTask(prefs->setPinFailedAttempts(3));
            waitForTask(prefs->setPinLockedUntilMs(-5));
        }
        const auto prefs = openStore(storePath());
        QCOMPARE(prefs->disclaimerAccepted(), true);
        QCOMPARE(prefs->localeCode(), QStringLiteral("tr"));
        QCOMPARE(prefs->activeSourceId(), QStringLiteral("remote_7, b"));
        QCOMPARE(prefs->autoResume(), false);
        QCOMPARE(prefs->defaultAspect(), QStringLiteral("16:9"));
        QCOMPARE(prefs->lastEpgSyncedAtMs(), 1'700'000'000'123);
        QCOMPARE(prefs->pinHash(), QStringLiteral("@hash"));
        QCOMPARE(prefs->pinSalt(), QStringLiteral("1234"));
        QCOMPARE(prefs->pinFailedAttempts(), 3);
        QCOMPARE(prefs->pinLockedUntilMs(), -5);
    }

    // Setting nullopt must remove the key from the file, not store an empty value; the raw
    // QSettings read below checks the file itself.
    void noneRemovesTheActiveSourceAcrossARestart()
    {
        {
            const auto prefs = openStore(storePath());
            waitForTask(prefs->setActiveSourceId(QStringLiteral("a")));
            waitForTask(prefs->setActiveSourceId(std::nullopt));
            QCOMPARE(prefs->activeSourceId(), std::nullopt);
        }
        QVERIFY(!QSettings(storePath(), QSettings::IniFormat).contains(QStringLiteral("active_source_id")));
        QCOMPARE(openStore(storePath())->activeSourceId(), std::nullopt);
    }

    // Adding an id already present changes nothing. The stored list keeps first-insertion order,
    // and an id containing a comma stays one element. Here b, a, b, "c,d" is stored as remote_b,
    // remote_a, remote_c,d.
    void dismissedIdsAreStoredOnceInInsertionOrder()
    {
        {
            const auto prefs = openStore(storePath());
            waitForTask(prefs->addDismissedRemotePlaylistId(QStringLiteral("remote_b")));
        }
        // A one-element list comes back from INI as plain text.
        QCOMPARE(openStore(storePath())->dismissedRemotePlaylistIds(),
                 QSet<QString>{QStringLiteral("remote_b")});
        {
            const auto prefs = openStore(storePath());
            waitForTask(prefs->addDismissedRemotePlaylistId(QStringLiteral("remote_a")));
            waitForTask(prefs->addDismissedRemotePlaylistId(QStringLiteral("remote_b")));
            waitForTask(prefs->addDismissedRemotePlaylistId(QStringLiteral("remote_c,d")));
        }
        // Reads the file through QSettings directly, bypassing the service, to check what was
        // really written.
        const QStringList stored = QSettings(storePath(), QSettings::IniFormat)
                                       .value(QStringLiteral("dismissed_remote_playlist_ids"))
                                       .toStringList();
        QCOMPARE(stored, (QStringList{"remote_b", "remote_a", "remote_c,d"}));
        QCOMPARE(openStore(storePath())->dismissedRemotePlaylistIds(),
                 (QSet<QString>{"remote_a", "remote_b", "remote_c,d"}));
    }

    // Clearing the PIN removes only hash and salt; the failed-attempt count (4) and the lock time
    // stay, so clearing does not lift a running lockout.
    void clearPinKeepsTheCooldown()
    {
        {
            const auto prefs = openStore(storePath());
            waitForTask(prefs->setPin(QStringLiteral("h"), QStringLiteral("s")));
            waitForTask(prefs->setPinFailedAttempts(4));
            waitForTask(prefs->setPinLockedUntilMs(1'800'000'000'000));
            waitForTask(prefs->clearPin());
        }
        const auto prefs = openStore(storePath());
        QCOMPARE(prefs->pinHash(), std::nullopt);
        QCOMPARE(prefs->pinSalt(), std::nullopt);
        QCOMPARE(prefs->pinFailedAttempts(), 4);
        QCOMPARE(prefs->pinLockedUntilMs(), 1'800'000'000'000);
    }

    // The file first holds "de" and 2 attempts, written by a loaded store.
    void notLoadedReadsDefaultsAndWritesNothing()
    {
        {
            const auto prefs = openStore(storePath());
            waitForTask(prefs->setLocaleCode(QStringLiteral("de")));
            waitForTask(prefs->setPinFailedAttempts(2));
        }
        // Built without init(): getters must give defaults, and setters must neither write nor
        // queue anything for a later load.
        PreferencesService prefs(storePath());
        QVERIFY(!prefs.isLoaded());
        QCOMPARE(prefs.localeCode(), std::nullopt);
        QCOMPARE(prefs.pinFailedAttempts(), 0);
        waitForTask(prefs.setLocaleCode(QStringLiteral("fr")));
        waitForTask(prefs.setActiveSourceId(QStringLiteral("x")));
        waitForTask(prefs.addDismissedRemotePlaylistId(QStringLiteral("remote_1")));
        waitForTask(prefs.clearPin());

        // Nothing was queued: loading shows exactly what was stored before.
        waitForTask(prefs.init());
        // A second init() must leave the loaded values unchanged.
        waitForTask(prefs.init());
        QCOMPARE(prefs.localeCode(), QStringLiteral("de"));
        QCOMPARE(prefs.pinFailedAttempts(), 2);
        QCOMPARE(prefs.activeSourceId(), std::nullopt);
        QVERIFY(prefs.dismissedRemotePlaylistIds().isEmpty());
    }

    // Each row puts one wrongly typed line in an otherwise valid file. For example, "1" must not
    // count as true, and 99999999999 exceeds the int maximum of 2147483647, so each such value
    // must read as that key's default.
    void wrongTypedValuesReadAsDefaults_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("bool as word") << QByteArray("player_auto_resume=maybe");
        QTest::newRow("bool as number") << QByteArray("disclaimer_accepted=1");
        QTest::newRow("count as word") << QByteArray("pin_failed_attempts=abc");
        QTest::newRow("count as fraction") << QByteArray("pin_failed_attempts=2.5");
        QTest::newRow("count beyond int") << QByteArray("pin_failed_attempts=99999999999");
        QTest::newRow("time as bool") << QByteArray("pin_locked_until_ms=true");
        QTest::newRow("time with blank") << QByteArray("last_epg_synced_at_ms=\" 12\"");
        QTest::newRow("text as list") << QByteArray("locale_code=en, tr");
        QTest::newRow("text as bytes") << QByteArray("player_default_aspect=@ByteArray(fill)");
        QTest::newRow("text as rect") << QByteArray("parental_pin_hash=@Rect(1 2 3 4)");
        QTest::newRow("list invalid") << QByteArray("dismissed_remote_playlist_ids=@Invalid()");
    }

    // Every getter is checked, not only the one for the row's key, so one bad line cannot disturb
    // any other value.
    void wrongTypedValuesReadAsDefaults()
    {
        QFETCH(QByteArray, line);
        writeFile(storePath(), "[General]\n" + line + "\n");
        const auto prefs = openStore(storePath());
        QCOMPARE(prefs->autoResume(), true);
        QCOMPARE(prefs->disclaimerAccepted(), false);
        QCOMPARE(prefs->pinFailedAttempts(), 0);
        QCOMPARE(prefs->pinLockedUntilMs(), 0);
        QCOMPARE(prefs->lastEpgSyncedAtMs(), std::nullopt);
        QCOMPARE(prefs->localeCode(), std::nullopt);
        QCOMPARE(prefs->defaultAspect(), QStringLiteral("fit"));
        QCOMPARE(prefs->pinHash(), std::nullopt);
        QVERIFY(prefs->dismissedRemotePlaylistIds().isEmpty());
    }

    // Arbitrary bytes followed by 4096 NULs: loading must neither fail nor pick up values, and the
    // defaults must hold.
    void garbageFileReadsDefaults()
    {
        QByteArray garbage("\xff\xfe\x00[[[=\n=\x01\x02");
        garbage.append(QByteArray(4096, '\0'));
        writeFile(storePath(), garbage);
        const auto prefs = openStore(storePath());
        QCOMPARE(prefs->defaultAspect(), QStringLiteral("fit"));
        QCOMPARE(prefs->pinFailedAttempts(), 0);
    }

    // A store that refuses every save: each setter still completes, the refusal is logged by key name
    // only, and the store keeps answering with the new values.
    void refusedWritesAreLoggedAndKept_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("folder is a file") << "folder is a file";
        QTest::newRow("file is a folder") << "file is a folder";
        QTest::newRow("disk full") << "disk full";
    }
    // Three ways to refuse saves: the store's parent is a regular file, the store path is a
    // folder, or the file-size limit is 0.
    void refusedWritesAreLoggedAndKept()
    {
        QFETCH(QString, blocker);
        QString path = storePath();
        std::optional<FileSizeLimit> diskFull;
        if (blocker == "folder is a file") {
            writeFile(m_dir->filePath(QStringLiteral("blocker")), "x");
            path = m_dir->filePath(QStringLiteral("blocker/prefs.ini"));
        } else if (blocker == "file is a folder") {
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("prefs.ini")));
        }
        const auto prefs = openStore(path);
        // The limit is set only after loading, so init() itself reads normally.
        if (blocker == "disk full")
            diskFull.emplace(0);

        // The PIN is secret: no warning may carry it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("h4sh|s4lt")));
        // One expected warning per setter, naming its keys and followed by a space; the hash and
        // salt appear in one message because they are saved together.
        for (const char *keys :
             {"disclaimer_accepted", "locale_code", "active_source_id",
              "parental_pin_hash, parental_pin_salt", "dismissed_remote_playlist_ids", "pin_failed_attempts"})
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("could not save %1 ").arg(keys)));
        QVERIFY(!throws(prefs->setDisclaimerAccepted()));
        QVERIFY(!throws(prefs->setLocaleCode(QStringLiteral("de"))));
        QVERIFY(!throws(prefs->setActiveSourceId(QStringLiteral("s1"))));
        QVERIFY(!throws(prefs->setPin(QStringLiteral("h4sh"), QStringLiteral("s4lt"))));
        QVERIFY(!throws(prefs->addDismissedRemotePlaylistId(QStringLiteral("remote_1"))));
        QVERIFY(!throws(prefs->setPinFailedAttempts(2)));
        // Lifts the limit before the checks, so the final save of the disk-full row can reach the
        // disk.
        diskFull.reset();

        QCOMPARE(prefs->disclaimerAccepted(), true);
        QCOMPARE(prefs->localeCode(), QStringLiteral("de"));
        QCOMPARE(prefs->activeSourceId(), QStringLiteral("s1"));
        QCOMPARE(prefs->pinHash(), QStringLiteral("h4sh"));
        QCOMPARE(prefs->pinSalt(), QStringLiteral("s4lt"));
        QCOMPARE(prefs->dismissedRemotePlaylistIds(), QSet<QString>{QStringLiteral("remote_1")});
        QCOMPARE(prefs->pinFailedAttempts(), 2);

        // Once the disk takes writes again, the next save carries what was refused.
        if (blocker == "disk full") {
            QTest::failOnWarning(QRegularExpression(QStringLiteral("could not save")));
            waitForTask(prefs->setAutoResume(false));
            const QByteArray saved = fileText(path);
            QVERIFY(saved.contains("locale_code=de"));
            QVERIFY(saved.contains("parental_pin_hash=h4sh"));
            QVERIFY(saved.contains("parental_pin_salt=s4lt"));
        }
    }

    // Hash and salt go to disk in one save, so the file never holds a new hash beside an old salt; a
    // refused save leaves the old pair there and the new pair in memory.
    void pinHashAndSaltAreSavedTogether()
    {
        const auto prefs = openStore(storePath());
        waitForTask(prefs->setPin(QStringLiteral("h1"), QStringLiteral("s1")));
        {
            // The watch starts after the first PIN is saved, so only the second setPin is counted;
            // exactly one replacement shows that hash and salt reached the disk in one save.
            FileReplacements replacements(m_dir->path(), QStringLiteral("prefs.ini"));
            waitForTask(prefs->setPin(QStringLiteral("h2"), QStringLiteral("s2")));
            QCOMPARE(replacements.count(), 1);
        }
        {
            FileSizeLimit diskFull(0);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not save")));
            waitForTask(prefs->setPin(QStringLiteral("h3"), QStringLiteral("s3")));
        }
        // The newline after each value proves the stored value is exactly h2 or s2 and not a
        // longer text.
        QByteArray saved = fileText(storePath());
        QVERIFY2(saved.contains("parental_pin_hash=h2\n") && saved.contains("parental_pin_salt=s2\n"),
                 saved.constData());
        QCOMPARE(prefs->pinHash(), QStringLiteral("h3"));
        QCOMPARE(prefs->pinSalt(), QStringLiteral("s3"));

        {
            FileSizeLimit diskFull(0);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not save")));
            waitForTask(prefs->clearPin());
        }
        saved = fileText(storePath());
        QVERIFY(saved.contains("parental_pin_hash=h2\n") && saved.contains("parental_pin_salt=s2\n"));
        QCOMPARE(prefs->pinHash(), std::nullopt);
        QCOMPARE(prefs->pinSalt(), std::nullopt);
        // From here on no save may fail. Saving an unrelated key writes the cleared PIN as well,
        // so both PIN keys must be gone from the file.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("could not save")));
        waitForTask(prefs->setPinFailedAttempts(1));
        saved = fileText(storePath());
        QVERIFY2(!saved.contains("parental_pin"), saved.constData());
    }

    // A file with a broken section header: what can be read is read, every save reaches the disk and is
    // not reported as refused.
    void damagedFileTakesWrites()
    {
        // The "[unclosed" header lacks its closing bracket and stray bytes follow; the locale line
        // before it must still be read.
        writeFile(storePath(), "[General]\nlocale_code=tr\n[unclosed\nx=1\n\xff\xfe=\x01\n");
        // Loading is expected to warn once that the file cannot be read, yet no save may warn
        // later.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("could not save")));
        {
            const auto prefs = openStore(storePath());
            QCOMPARE(prefs->localeCode(), QStringLiteral("tr"));
            waitForTask(prefs->setDisclaimerAccepted());
            waitForTask(prefs->setLocaleCode(QStringLiteral("ar")));
            waitForTask(prefs->setActiveSourceId(QStringLiteral("s1")));
        }
        const QByteArray saved = fileText(storePath());
        QVERIFY(saved.contains("disclaimer_accepted=true"));
        QVERIFY(saved.contains("locale_code=ar"));
        QVERIFY(saved.contains("active_source_id=s1"));
    }

    void storeFileIsPrivate()
    {
        // With umask 022 the helper creates the file as 0644, so the store must narrow the mode
        // itself.
        const mode_t old = ::umask(022);
        writeFile(storePath(), "[General]\n"); // as an older start left it: 0644
        const auto prefs = openStore(storePath());
        waitForTask(prefs->setLocaleCode(QStringLiteral("en")));
        ::umask(old);
        // The user bits mirror the owner bits for the file's owner and are masked off; what
        // remains must be exactly owner read and write, with nothing for group, others or execute.
        QCOMPARE(QFile::permissions(storePath()) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
    }

  private:
    // Every test uses the same file name inside its own folder, which FileReplacements watches
    // for.
    QString storePath() const { return m_dir->filePath(QStringLiteral("prefs.ini")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestPreferencesService)
#include "tst_preferences_service.moc"
