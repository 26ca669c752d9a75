#include "app_state_fixture.h"
#include "remote_poller.h"

#include <QSignalSpy>
#include <QTimer>

#include <memory>

using namespace orvane;
using namespace orvane::testing;

namespace {

constexpr int kMinute = 60 * 1000;

// The cards read the fixture's clock, which the tests move.
void startWithRemoteDocument(AppStateFixture &f, bool withPlaylist)
{
    RemotePollerTiming::current().nowMs = [&f] { return f.clock.toMSecsSinceEpoch(); };
    f.panel.setBody(QStringLiteral("/remote.json"), R"({"playlists": []})", "application/json");
    f.state->setRemoteUrl(QUrl(f.panel.baseUrl().toString() + QStringLiteral("/remote.json")));
    if (withPlaylist)
        f.storeSynced(f.m3uSource(QStringLiteral("home"), 3), 3, f.clock);
    f.initialize();
}

QTimer *pendingTimer(RemotePoller &poller)
{
    auto *timer = poller.findChild<QTimer *>(QStringLiteral("pollTimer"));
    return timer && timer->isActive() ? timer : nullptr;
}

// Runs the poll the card's pending timer would run when it runs out. The tests move the clock
// themselves; with delays of minutes the timer never runs out on its own during a test.
void fire(RemotePoller &poller)
{
    QTimer *timer = pendingTimer(poller);
    QVERIFY(timer);
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

} // namespace

class TestRemotePoller : public QObject
{
    Q_OBJECT

  private slots:
    void init()
    {
        RemotePoller::setLastRemotePollMs(0);
        // The real schedule (10, 15, 25, 30 s, 1 s of slack) in minutes.
        RemotePollerTiming::current().delaysMs = {10 * kMinute, 15 * kMinute, 25 * kMinute, 30 * kMinute};
        RemotePollerTiming::current().slackMs = kMinute;
    }
    void cleanup() { RemotePollerTiming::current() = {}; }
    void pollsAfterEachDelayThenEveryLastDelay();
    void cardsShareOneRefreshPerInterval();
    void noRefreshWhilePlaylistIsActive();
    void timerRunsOnItsOwnAndEndsWithTheCard();
    void contactTextPerLanguage_data();
    void contactTextPerLanguage();
};

void TestRemotePoller::pollsAfterEachDelayThenEveryLastDelay()
{
    AppStateFixture f;
    startWithRemoteDocument(f, false);
    const int before = f.requestCount(QStringLiteral("/remote.json"));

    RemotePoller poller(f.state.get(), nullptr);
    QSignalSpy polls(&poller, &RemotePoller::polled);
    poller.start();
    // Each wait is the next delay, the last one repeating.
    const QList<int> delays{10, 15, 25, 30, 30, 30};
    for (int i = 0; i < delays.size(); ++i) {
        QVERIFY(pendingTimer(poller));
        QCOMPARE(pendingTimer(poller)->interval(), delays[i] * kMinute);
        f.clock = f.clock.addMSecs(qint64(delays[i]) * kMinute);
        fire(poller);
        QCOMPARE(polls.size(), i + 1);
        QCOMPARE(RemotePoller::lastRemotePollMs(), f.clock.toMSecsSinceEpoch());
        QVERIFY(f.waitIdle());
    }
    QCOMPARE(poller.pollCount(), 3);
    QCOMPARE(f.requestCount(QStringLiteral("/remote.json")), before + 6);
}

void TestRemotePoller::cardsShareOneRefreshPerInterval()
{
    AppStateFixture f;
    startWithRemoteDocument(f, false);
    const int before = f.requestCount(QStringLiteral("/remote.json"));
    const QDateTime start = f.clock;
    auto at = [&](qint64 ms) { f.clock = start.addMSecs(ms); };

    RemotePollerTiming::current().delaysMs = {20 * kMinute, 20 * kMinute, 20 * kMinute, 20 * kMinute};
    auto first = std::make_unique<RemotePoller>(f.state.get(), nullptr);
    RemotePoller second(f.state.get(), nullptr);
    QSignalSpy firstPolls(first.get(), &RemotePoller::polled);
    QSignalSpy secondPolls(&second, &RemotePoller::polled);
    first->start();
    at(10 * kMinute);
    second.start();

    // The second card's turn always comes half an interval after the first card's refresh: it skips it
    // and keeps its schedule.
    for (int i = 1; i <= 4; ++i) {
        at(i * 20 * kMinute);
        fire(*first);
        QCOMPARE(firstPolls.size(), i);
        QVERIFY(f.waitIdle());
        at(i * 20 * kMinute + 10 * kMinute);
        fire(second);
        QCOMPARE(secondPolls.size(), 0);
    }
    QCOMPARE(second.pollCount(), 3);
    QCOMPARE(f.requestCount(QStringLiteral("/remote.json")), before + 4);

    // Once the first card is gone, the second one polls as soon as its delay less the slack has passed
    // since the last refresh, and not a millisecond before.
    first.reset();
    at(80 * kMinute + 19 * kMinute - 1);
    fire(second);
    QCOMPARE(secondPolls.size(), 0);
    at(80 * kMinute + 19 * kMinute);
    fire(second);
    QCOMPARE(secondPolls.size(), 1);
    QVERIFY(f.waitIdle());
    QCOMPARE(f.requestCount(QStringLiteral("/remote.json")), before + 5);
}

void TestRemotePoller::noRefreshWhilePlaylistIsActive()
{
    AppStateFixture f;
    startWithRemoteDocument(f, true);
    QVERIFY(f.state->hasActivePlaylist());
    const int before = f.requestCount(QStringLiteral("/remote.json"));

    RemotePoller poller(f.state.get(), nullptr);
    QSignalSpy polls(&poller, &RemotePoller::polled);
    poller.start();
    for (int i = 0; i < 5; ++i) {
        f.clock = f.clock.addMSecs(pendingTimer(poller) ? pendingTimer(poller)->interval() : 0);
        fire(poller);
        QVERIFY(!f.state->remoteRefreshInFlight());
    }
    QCOMPARE(poller.pollCount(), 3);
    QCOMPARE(polls.size(), 0);
    QCOMPARE(RemotePoller::lastRemotePollMs(), 0);
    QCOMPARE(f.requestCount(QStringLiteral("/remote.json")), before);
}

// With short real delays: the timer runs out by itself, and a card that is gone polls no more while
// another card goes on polling (its refreshes prove that time passed).
void TestRemotePoller::timerRunsOnItsOwnAndEndsWithTheCard()
{
    AppStateFixture f;
    startWithRemoteDocument(f, false);
    // No slack rule in the way: the clock stands still here.
    RemotePollerTiming::current().delaysMs = {1, 1, 1, 1};
    RemotePollerTiming::current().slackMs = 1;

    auto gone = std::make_unique<RemotePoller>(f.state.get(), nullptr);
    RemotePoller staying(f.state.get(), nullptr);
    QSignalSpy gonePolls(gone.get(), &RemotePoller::polled);
    QSignalSpy stayingPolls(&staying, &RemotePoller::polled);
    gone->start();
    QVERIFY(gonePolls.wait(60000));
    gone.reset();
    const qsizetype goneCount = gonePolls.size();
    staying.start();
    QTRY_VERIFY_WITH_TIMEOUT(stayingPolls.size() >= 3, 60000);
    QCOMPARE(gonePolls.size(), goneCount);
}

void TestRemotePoller::contactTextPerLanguage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("tr") << QStringLiteral("tr") << QStringLiteral("Sağlayıcınızla iletişime geçin");
    QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("Kontaktiere deinen Anbieter");
    QTest::newRow("es") << QStringLiteral("es") << QStringLiteral("Contacta con tu proveedor");
    QTest::newRow("fr") << QStringLiteral("fr") << QStringLiteral("Contactez votre fournisseur");
    QTest::newRow("ar") << QStringLiteral("ar") << QStringLiteral("تواصل مع مزود الخدمة");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Contact your provider");
    QTest::newRow("other") << QStringLiteral("ja") << QStringLiteral("Contact your provider");
    QTest::newRow("empty") << QString() << QStringLiteral("Contact your provider");
}

void TestRemotePoller::contactTextPerLanguage()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(RemotePoller::contactText(code), text);
}

QTEST_MAIN(TestRemotePoller)
#include "tst_remote_poller.moc"
