/*
 * Runs CatalogSyncService::syncSource against a loopback TestPanel and a real AppDatabase in a
 * temporary folder. It checks what a sync stores when lists time out, arrive as HTML, fail
 * outright or run past the download budget. init gives each test a fresh panel, database and
 * default NetTimings, and cleanup deletes the database file, so every test starts with no stored
 * source. storedSource writes the one source the sync reads, and lastSynced reads its sync time
 * back to show whether a sync counted as done.
 */
#include "app_database.h"
#include "app_error.h"
#include "catalog_sync_service.h"
#include "download_budget.h"
#include "net_timings.h"
#include "secret_sealer.h"
#include "test_panel.h"
#include "wait_for.h"
#include "xtream_api_service.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

using namespace orvane;
using orvane::testing::TestPanel;

namespace {

// Database jobs run on its own thread, so blocking here is safe.
template <typename T> T done(QFuture<T> future)
{
    // Blocks until the job ends; for a void future nothing is returned.
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Runs the sync to its end and answers the AppError message it threw, or an empty string when it
// succeeded; other exception types are not caught.
QString failureText(QCoro::Task<CatalogCounts> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const AppError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

class TestCatalogSync : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void xtreamSyncKeepsSectionsThatDidNotArrive();
    void failedSyncChangesNothing();
    void videoSourcesAreNotRead();
    void syncOverItsBudgetFailsAndKeepsTheCatalogue_data();
    void syncOverItsBudgetFailsAndKeepsTheCatalogue();

  private:
    MediaSource storedSource(SourceType type = SourceType::xtream);
    std::optional<QDateTime> lastSynced(const QString &id);

    // Holds catalog.db and secret.key; cleanup removes only catalog.db, so the key file stays for
    // the whole run.
    QTemporaryDir m_dir;
    std::unique_ptr<TestPanel> m_panel;
    std::unique_ptr<AppDatabase> m_database;
};

void TestCatalogSync::init()
{
    QVERIFY(m_dir.isValid());
    m_panel = std::make_unique<TestPanel>();
    QVERIFY(m_panel->start());
    m_database = std::make_unique<AppDatabase>(m_dir.filePath("catalog.db"),
                                               std::make_shared<SecretSealer>(m_dir.filePath("secret.key")));
    // netTimings() is shared by every test and the budget test changes it, so it is reset here;
    // the 600 ms timeout is what the 3000 ms delay below runs past.
    netTimings() = NetTimings{};
    netTimings().xtreamTimeout = std::chrono::milliseconds(600);
}

void TestCatalogSync::cleanup()
{
    // The database closes before its file is removed.
    m_database.reset();
    m_panel.reset();
    QFile::remove(m_dir.filePath("catalog.db"));
}

MediaSource TestCatalogSync::storedSource(SourceType type)
{
    MediaSource source;
    // The id is fixed, so a second call in the same test replaces the stored row instead of adding
    // one.
    source.id = QStringLiteral("src-1");
    source.name = QStringLiteral("Panel");
    source.type = type;
    source.createdAt = QDateTime::currentDateTime();
    source.serverUrl = m_panel->baseUrl().toString();
    source.username = QStringLiteral("u");
    source.password = QStringLiteral("p");
    done(m_database->upsertSource(source));
    return source;
}

std::optional<QDateTime> TestCatalogSync::lastSynced(const QString &id)
{
    // Answers nullopt when no stored source has this id.
    for (const MediaSource &source : done(m_database->getAllSources()))
        if (source.id == id)
            return source.lastSyncedAt;
    return std::nullopt;
}

void TestCatalogSync::xtreamSyncKeepsSectionsThatDidNotArrive()
{
    const MediaSource source = storedSource();
    m_panel->generateCatalog(1, 10, 20, 5, 4);
    // The sync answers what arrived: 10 channels, 20 movies and 5 series.
    QCOMPARE(waitForTask(CatalogSyncService::syncSource(source, *m_database)), (CatalogCounts{10, 20, 5}));
    QCOMPARE(done(m_database->getCatalogCounts(source.id)), (CatalogCounts{10, 20, 5}));
    const auto firstSync = lastSynced(source.id);
    QVERIFY(firstSync);
    // Snapshot of the stored movies, compared after the failed movie list.
    const auto oldMovies = done(m_database->getVodItems(source.id, std::nullopt, {}, false, 0));

    // Next day: a bigger catalogue, but the movie list times out.
    m_panel->generateCatalog(2, 12, 25, 6, 4);
    TestPanel::Knobs timeout;
    timeout.delayMs = 3000;
    // A 3000 ms delay against the 600 ms timeout makes the movie list count as not answered.
    m_panel->setKnobs("get_vod_streams", timeout);
    // Lets the clock move on so the second sync time can compare greater than the first.
    QTest::qWait(5);
    // The answer counts 0 movies, yet the stored count stays 20 from the first sync, while
    // channels (12) and series (6) are replaced.
    QCOMPARE(waitForTask(CatalogSyncService::syncSource(source, *m_database)), (CatalogCounts{12, 0, 6}));
    QCOMPARE(done(m_database->getCatalogCounts(source.id)), (CatalogCounts{12, 20, 6}));
    QCOMPARE(done(m_database->getVodItems(source.id, std::nullopt, {}, false, 0)), oldMovies);
    QCOMPARE(done(m_database->getCategories(source.id, CatalogKind::movie)).size(), 4);
    // A sync with one section missing still counts as done.
    QVERIFY(lastSynced(source.id) > firstSync);

    // A live list that arrives as an HTML page with status 200 keeps the stored channels too.
    m_panel->clearKnobs();
    m_panel->generateCatalog(3, 3, 4, 5, 4);
    m_panel->setXtreamAnswer("get_live_streams", "<html><body>Bad Gateway</body></html>");
    // The HTML live list answers 0 channels, so the stored 12 channels from the previous sync
    // remain.
    QCOMPARE(waitForTask(CatalogSyncService::syncSource(source, *m_database)), (CatalogCounts{0, 4, 5}));
    QCOMPARE(done(m_database->getCatalogCounts(source.id)), (CatalogCounts{12, 4, 5}));

    // Stored addresses carry markers, never the credentials.
    for (const auto &channel : done(m_database->getLiveChannels(source.id, std::nullopt, {}, false, 0)))
        QVERIFY(channel.streamUrl.contains("/live/{username}/{password}/"));
}

void TestCatalogSync::failedSyncChangesNothing()
{
    const MediaSource source = storedSource();
    m_panel->generateCatalog(1, 3, 3, 3);
    waitForTask(CatalogSyncService::syncSource(source, *m_database));
    const auto synced = lastSynced(source.id);

    TestPanel::Knobs down;
    down.status = 503;
    // Every list action answers 503, so the sync fails as a whole and neither the counts nor the
    // sync time change.
    for (const char *action : XtreamApiService::kListActions)
        m_panel->setKnobs(QString::fromLatin1(action), down);
    QCOMPARE(failureText(CatalogSyncService::syncSource(source, *m_database)), "Server did not respond");
    QCOMPARE(done(m_database->getCatalogCounts(source.id)), (CatalogCounts{3, 3, 3}));
    QCOMPARE(lastSynced(source.id), synced);
}

void TestCatalogSync::videoSourcesAreNotRead()
{
    // Both types are stored under the same id; neither sync may send anything to the panel.
    for (const SourceType type : {SourceType::videoUrl, SourceType::localVideo}) {
        const MediaSource source = storedSource(type);
        QCOMPARE(waitForTask(CatalogSyncService::syncSource(source, *m_database)), CatalogCounts::zero());
        QCOMPARE(lastSynced(source.id), std::nullopt);
    }
    QVERIFY(m_panel->requests().isEmpty());
}

void TestCatalogSync::syncOverItsBudgetFailsAndKeepsTheCatalogue_data()
{
    QTest::addColumn<QStringList>("endlessLists");
    QTest::addColumn<QByteArray>("body");
    // The opening of a JSON array: one object and a trailing comma, never closed in this body.
    const QByteArray element = "[\n{\"stream_id\":1,\"name\":\"a\",\"series_id\":1},\n";
    QTest::newRow("one endless list") << QStringList{"get_vod_streams"} << element;
    QTest::newRow("three endless lists share one budget")
        << QStringList{"get_live_streams", "get_vod_streams", "get_series"} << element;
    // Well under the budget on the wire, but each tiny element would take hundreds of bytes as a record.
    QByteArray tiny = "[";
    // 1,500,000 "0," pairs plus "[" and "0]" make 3,000,003 bytes, under the 6,291,456-byte
    // budget, so only the parsed records can exceed it.
    for (int i = 0; i < 1500000; ++i)
        tiny += "0,";
    tiny += "0]";
    QTest::newRow("millions of tiny elements") << QStringList{"get_live_streams"} << tiny;
}

// Whatever the server sends, one sync holds at most its budget: the downloads of all lists together, then
// the records made of them. Past it the sync fails with a clear error and the stored catalogue stays.
void TestCatalogSync::syncOverItsBudgetFailsAndKeepsTheCatalogue()
{
    QFETCH(QStringList, endlessLists);
    QFETCH(QByteArray, body);
    const MediaSource source = storedSource();
    m_panel->generateCatalog(1, 3, 3, 3);
    waitForTask(CatalogSyncService::syncSource(source, *m_database));
    const auto synced = lastSynced(source.id);

    // Only the tiny-element row starts with "[0"; it is sent once in full, the other rows stream
    // without end.
    const bool endless = !body.startsWith("[0");
    for (const QString &action : endlessLists) {
        m_panel->setXtreamAnswer(action, body);
        TestPanel::Knobs knobs;
        knobs.endless = endless;
        m_panel->setKnobs(action, knobs);
    }
    // 6 << 20 = 6,291,456 bytes, the "6 MiB" of the expected message.
    constexpr qint64 kBudget = qint64(6) << 20;
    netTimings().catalogBudgetBytes = kBudget;
    netTimings().xtreamTimeout = std::chrono::milliseconds(60000); // the budget ends it, not the clock
    QCOMPARE(failureText(CatalogSyncService::syncSource(source, *m_database)),
             QStringLiteral("Catalogue too large: the server sent more than 6 MiB"));
    QCOMPARE(done(m_database->getCatalogCounts(source.id)), (CatalogCounts{3, 3, 3}));
    QCOMPARE(lastSynced(source.id), synced);

    // The budget is shared: all lists together stop near it, not each list at its own cap.
    auto budget = std::make_shared<DownloadBudget>(kBudget);
    QVERIFY_THROWS_EXCEPTION(DownloadBudgetError,
                             waitForTask(XtreamApiService::fetchFullCatalog(source, budget)));
    // The slack allowed is 6 × 256 KiB = 1,572,864 bytes over kBudget; the tiny-element row is not
    // checked here.
    if (endless)
        QVERIFY2(budget->used() <= kBudget + 6 * (qint64(256) << 10),
                 qPrintable(QString::number(budget->used())));
}

QTEST_GUILESS_MAIN(TestCatalogSync)
#include "tst_catalog_sync.moc"
