#include "app_state_fixture.h"
#include "remote_poller.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <memory>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The real schedule is 10, 15, 25, 30 s with 1 s of slack; the tests run it in milliseconds.
const QList<int> kFastDelays{80, 120, 200, 240};
constexpr int kFastSlack = 15;

void startWithRemoteDocument(AppStateFixture &f, bool withPlaylist)
{
    f.panel.setBody(QStringLiteral("/remote.json"), R"({"playlists": []})", "application/json");
    f.state->setRemoteUrl(QUrl(f.panel.baseUrl().toString() + QStringLiteral("/remote.json")));
    if (withPlaylist)
        f.storeSynced(f.m3uSource(QStringLiteral("home"), 3), 3, f.clock);
    f.initialize();
}

std::unique_ptr<RemotePoller> fastPoller(AppState *state, const QList<int> &delays = kFastDelays)
{
    auto poller = std::make_unique<RemotePoller>(state, nullptr);
    poller->setDelaysMs(delays);
    poller->setSlackMs(kFastSlack);
    return poller;
}

} // namespace

class TestRemotePoller : public QObject
{
    Q_OBJECT

  private slots:
    void init() { RemotePoller::setLastRemotePollMs(0); }
    void pollsAfterEachDelayThenEveryLastDelay();
    void cardsShareOneRefreshPerInterval();
    void noRefreshWhilePlaylistIsActive();
    void destroyedCardStopsPolling();
    void contactTextPerLanguage_data();
    void contactTextPerLanguage();
};

void TestRemotePoller::pollsAfterEachDelayThenEveryLastDelay()
{
    AppStateFixture f;
    startWithRemoteDocument(f, false);
    const int before = f.requestCount(QStringLiteral("/remote.json"));

    auto poller = fastPoller(f.state.get());
    QList<qint64> at;
    QElapsedTimer clock;
    connect(poller.get(), &RemotePoller::polled, this, [&] { at.append(clock.elapsed()); });
    clock.start();
    poller->start();
    QTRY_COMPARE_WITH_TIMEOUT(at.size(), 6, 3000);

    // 80, 200, 400, 640, 880, 1120: each gap is the next delay, the last one repeating.
    const QList<int> gaps{80, 120, 200, 240, 240, 240};
    qint64 previous = 0;
    for (int i = 0; i < gaps.size(); ++i) {
        QVERIFY2(at[i] - previous >= gaps[i] * 0.9, qPrintable(QString::number(at[i] - previous)));
        previous = at[i];
    }
    QCOMPARE(poller->pollCount(), 3);
    QTRY_COMPARE(f.requestCount(QStringLiteral("/remote.json")), before + 6);
    QVERIFY(RemotePoller::lastRemotePollMs() > 0);
}

void TestRemotePoller::cardsShareOneRefreshPerInterval()
{
    AppStateFixture f;
    startWithRemoteDocument(f, false);
    const int before = f.requestCount(QStringLiteral("/remote.json"));

    const QList<int> even{200, 200, 200, 200};
    auto first = fastPoller(f.state.get(), even);
    auto second = fastPoller(f.state.get(), even);
    QSignalSpy firstPolls(first.get(), &RemotePoller::polled);
    QSignalSpy secondPolls(second.get(), &RemotePoller::polled);
    first->start();
    QTest::qWait(100);
    second->start(); // always 100 ms after the first card's refresh: it skips its turn

    QTRY_COMPARE_WITH_TIMEOUT(firstPolls.size(), 4, 4000);
    QCOMPARE(secondPolls.size(), 0);
    QVERIFY(second->pollCount() > 0); // it kept its schedule
    f.waitIdle();
    QCOMPARE(f.requestCount(QStringLiteral("/remote.json")), before + 4);

    // Once the first card is gone, the second one polls on its own schedule.
    first.reset();
    QTRY_VERIFY_WITH_TIMEOUT(secondPolls.size() >= 1, 1000);
}

void TestRemotePoller::noRefreshWhilePlaylistIsActive()
{
    AppStateFixture f;
    startWithRemoteDocument(f, true);
    QVERIFY(f.state->hasActivePlaylist());
    const int before = f.requestCount(QStringLiteral("/remote.json"));

    auto poller = fastPoller(f.state.get());
    QSignalSpy polls(poller.get(), &RemotePoller::polled);
    poller->start();
    QTRY_COMPARE_WITH_TIMEOUT(poller->pollCount(), 3, 2000);
    QTest::qWait(300);
    QCOMPARE(polls.size(), 0);
    QCOMPARE(f.requestCount(QStringLiteral("/remote.json")), before);
    QCOMPARE(RemotePoller::lastRemotePollMs(), 0);
}

void TestRemotePoller::destroyedCardStopsPolling()
{
    AppStateFixture f;
    startWithRemoteDocument(f, false);

    auto poller = fastPoller(f.state.get());
    QSignalSpy polls(poller.get(), &RemotePoller::polled);
    poller->start();
    QTRY_COMPARE_WITH_TIMEOUT(polls.size(), 1, 2000);
    f.waitIdle();
    const int after = f.requestCount(QStringLiteral("/remote.json"));
    poller.reset();
    QTest::qWait(600);
    QCOMPARE(f.requestCount(QStringLiteral("/remote.json")), after);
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
