#include "app_database.h"
#include "app_state.h"
#include "preferences_service.h"
#include "secret_sealer.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvane;

namespace {

// Runs `task` on the event loop; true when it completed within the time, false when it threw or hung.
bool completes(QCoro::Task<void> task)
{
    bool finished = false;
    bool threw = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            threw = true;
        }
        finished = true;
    };
    QCoro::Task<void> running = run();
    return QTest::qWaitFor([&] { return finished; }, 5000) && !threw;
}

} // namespace

// The application with a preferences store that refuses every save: start-up, the first-run notice and
// the language choice still go through on the values held in memory.
class TestUnsavedPreferences : public QObject
{
    Q_OBJECT
  private slots:
    void startUpAndChoicesGoOn()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        AppDatabase db(dir.filePath("orvane_player.db"), std::make_shared<SecretSealer>(dir.filePath("key")));
        MediaSource source{.id = "s1",
                           .name = "List",
                           .type = SourceType::m3uFile,
                           .createdAt = QDateTime::currentDateTime()};
        source.filePath = dir.filePath("missing.m3u");
        db.upsertSource(source).waitForFinished();

        PreferencesService prefs(dir.filePath("blocker/prefs.ini"));
        AppState state(db, prefs);
        QSignalSpy changed(&state, &AppState::changed);

        // Saved sources but no stored active one: the first becomes active, and its save is refused.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not save active_source_id"));
        QVERIFY(completes(state.initialize()));
        QVERIFY(state.isReady());
        QCOMPARE(state.activeSourceIdText(), QStringLiteral("s1"));

        changed.clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not save disclaimer_accepted"));
        QVERIFY(completes(state.acceptDisclaimer()));
        QVERIFY(state.disclaimerAccepted());
        QVERIFY(!changed.isEmpty());

        changed.clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not save locale_code"));
        QVERIFY(completes(state.setLocale(QStringLiteral("de"))));
        QCOMPARE(state.localeCode(), QStringLiteral("de"));
        QVERIFY(!changed.isEmpty());

        QVERIFY(QTest::qWaitFor([&] { return !state.isSyncing() && !state.remoteRefreshInFlight(); }, 10000));
    }
};

QTEST_MAIN(TestUnsavedPreferences)
#include "tst_unsaved_preferences.moc"
