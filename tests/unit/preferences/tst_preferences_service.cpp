#include "app_error.h"
#include "preferences_service.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvane;

namespace {

std::unique_ptr<PreferencesService> openStore(const QString &path)
{
    auto prefs = std::make_unique<PreferencesService>(path);
    QCoro::waitFor(prefs->init());
    return prefs;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// QCoro::waitFor never returns when the task throws, so the error is caught inside a wrapper task.
bool failsWithAppError(QCoro::Task<void> task)
{
    bool failed = false;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const AppError &) {
            failed = true;
        }
    }());
    return failed;
}

} // namespace

class TestPreferencesService : public QObject
{
    Q_OBJECT

  private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() { QFile::remove(storePath()); }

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

    void valuesKeepTheirTypesAcrossARestart()
    {
        {
            const auto prefs = openStore(storePath());
            QCoro::waitFor(prefs->setDisclaimerAccepted());
            QCoro::waitFor(prefs->setLocaleCode(QStringLiteral("tr")));
            // Commas, a leading @ and number-like text must come back as the same text.
            QCoro::waitFor(prefs->setActiveSourceId(QStringLiteral("remote_7, b")));
            QCoro::waitFor(prefs->setAutoResume(false));
            QCoro::waitFor(prefs->setDefaultAspect(QStringLiteral("16:9")));
            QCoro::waitFor(prefs->setLastEpgSyncedAtMs(1'700'000'000'123));
            QCoro::waitFor(prefs->setPin(QStringLiteral("@hash"), QStringLiteral("1234")));
            QCoro::waitFor(prefs->setPinFailedAttempts(3));
            QCoro::waitFor(prefs->setPinLockedUntilMs(-5));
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

    void noneRemovesTheActiveSourceAcrossARestart()
    {
        {
            const auto prefs = openStore(storePath());
            QCoro::waitFor(prefs->setActiveSourceId(QStringLiteral("a")));
            QCoro::waitFor(prefs->setActiveSourceId(std::nullopt));
            QCOMPARE(prefs->activeSourceId(), std::nullopt);
        }
        QVERIFY(!QSettings(storePath(), QSettings::IniFormat).contains(QStringLiteral("active_source_id")));
        QCOMPARE(openStore(storePath())->activeSourceId(), std::nullopt);
    }

    void dismissedIdsAreStoredOnceInInsertionOrder()
    {
        {
            const auto prefs = openStore(storePath());
            QCoro::waitFor(prefs->addDismissedRemotePlaylistId(QStringLiteral("remote_b")));
        }
        // A one-element list comes back from INI as plain text.
        QCOMPARE(openStore(storePath())->dismissedRemotePlaylistIds(),
                 QSet<QString>{QStringLiteral("remote_b")});
        {
            const auto prefs = openStore(storePath());
            QCoro::waitFor(prefs->addDismissedRemotePlaylistId(QStringLiteral("remote_a")));
            QCoro::waitFor(prefs->addDismissedRemotePlaylistId(QStringLiteral("remote_b")));
            QCoro::waitFor(prefs->addDismissedRemotePlaylistId(QStringLiteral("remote_c,d")));
        }
        const QStringList stored = QSettings(storePath(), QSettings::IniFormat)
                                       .value(QStringLiteral("dismissed_remote_playlist_ids"))
                                       .toStringList();
        QCOMPARE(stored, (QStringList{"remote_b", "remote_a", "remote_c,d"}));
        QCOMPARE(openStore(storePath())->dismissedRemotePlaylistIds(),
                 (QSet<QString>{"remote_a", "remote_b", "remote_c,d"}));
    }

    void clearPinKeepsTheCooldown()
    {
        {
            const auto prefs = openStore(storePath());
            QCoro::waitFor(prefs->setPin(QStringLiteral("h"), QStringLiteral("s")));
            QCoro::waitFor(prefs->setPinFailedAttempts(4));
            QCoro::waitFor(prefs->setPinLockedUntilMs(1'800'000'000'000));
            QCoro::waitFor(prefs->clearPin());
        }
        const auto prefs = openStore(storePath());
        QCOMPARE(prefs->pinHash(), std::nullopt);
        QCOMPARE(prefs->pinSalt(), std::nullopt);
        QCOMPARE(prefs->pinFailedAttempts(), 4);
        QCOMPARE(prefs->pinLockedUntilMs(), 1'800'000'000'000);
    }

    void notLoadedReadsDefaultsAndWritesNothing()
    {
        {
            const auto prefs = openStore(storePath());
            QCoro::waitFor(prefs->setLocaleCode(QStringLiteral("de")));
            QCoro::waitFor(prefs->setPinFailedAttempts(2));
        }
        PreferencesService prefs(storePath());
        QVERIFY(!prefs.isLoaded());
        QCOMPARE(prefs.localeCode(), std::nullopt);
        QCOMPARE(prefs.pinFailedAttempts(), 0);
        QCoro::waitFor(prefs.setLocaleCode(QStringLiteral("fr")));
        QCoro::waitFor(prefs.setActiveSourceId(QStringLiteral("x")));
        QCoro::waitFor(prefs.addDismissedRemotePlaylistId(QStringLiteral("remote_1")));
        QCoro::waitFor(prefs.clearPin());

        // Nothing was queued: loading shows exactly what was stored before.
        QCoro::waitFor(prefs.init());
        QCoro::waitFor(prefs.init());
        QCOMPARE(prefs.localeCode(), QStringLiteral("de"));
        QCOMPARE(prefs.pinFailedAttempts(), 2);
        QCOMPARE(prefs.activeSourceId(), std::nullopt);
        QVERIFY(prefs.dismissedRemotePlaylistIds().isEmpty());
    }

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

    void garbageFileReadsDefaults()
    {
        QByteArray garbage("\xff\xfe\x00[[[=\n=\x01\x02");
        garbage.append(QByteArray(4096, '\0'));
        writeFile(storePath(), garbage);
        const auto prefs = openStore(storePath());
        QCOMPARE(prefs->defaultAspect(), QStringLiteral("fit"));
        QCOMPARE(prefs->pinFailedAttempts(), 0);
    }

    void refusedWriteFails()
    {
        // A path below a regular file can never be written.
        writeFile(m_dir.filePath(QStringLiteral("blocker")), "x");
        const auto prefs = openStore(m_dir.filePath(QStringLiteral("blocker/prefs.ini")));
        QVERIFY(failsWithAppError(prefs->setAutoResume(false)));
    }

  private:
    QString storePath() const { return m_dir.filePath(QStringLiteral("prefs.ini")); }

    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestPreferencesService)
#include "tst_preferences_service.moc"
