#include "feature_plugins.h"
#include "http_client.h"
#include "poster_network.h"
#include "test_panel.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using orvane::testing::TestPanel;
using namespace std::chrono_literals;

// Pictures through the installed network on real engines and the loopback panel's drawn posters.
class TestPosterNetwork : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void posterSeenOnceShowsAfterARestartWithoutARequest();
    void badAddressesEndInTheFallback_data();
    void badAddressesEndInTheFallback();
    void aSecondEngineOnTheSameFolderStillLoads();
    void aPosterThatOnlyFliesPastRequestsNothing();

  private:
    std::unique_ptr<QQmlEngine> newEngine();
    std::unique_ptr<QObject> createPoster(QQmlEngine &engine, const QString &path, int decodeWidth = 360);
    int requestsTo(const QString &path) const { return int(m_panel.requestsTo(path).size()); }

    TestPanel m_panel;
    QTemporaryDir m_dir;
};

void TestPosterNetwork::initTestCase()
{
    QVERIFY(m_panel.start());
    m_panel.setBody(QStringLiteral("/posters/html.jpg"), "<html><body>Not here</body></html>", "text/html");
    TestPanel::Knobs missing;
    missing.status = 404;
    m_panel.setKnobs(QStringLiteral("/posters/404.jpg"), missing);
    TestPanel::Knobs hanging;
    hanging.delayMs = 20000;
    m_panel.setKnobs(QStringLiteral("/posters/9999.jpg"), hanging);
}

std::unique_ptr<QQmlEngine> TestPosterNetwork::newEngine()
{
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    orvane::installPosterNetwork(engine.get(), {m_dir.filePath(QStringLiteral("posters")), 8 << 20, 800ms});
    return engine;
}

std::unique_ptr<QObject> TestPosterNetwork::createPoster(QQmlEngine &engine, const QString &path,
                                                         int decodeWidth)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Orvane.Widgets\n"
                      "PosterImage { width: 120; height: 180; title: \"Film\" }",
                      QUrl());
    if (component.isError()) {
        qWarning() << component.errors();
        return {};
    }
    return std::unique_ptr<QObject>(
        component.createWithInitialProperties({{QStringLiteral("url"), m_panel.baseUrl().toString() + path},
                                               {QStringLiteral("decodeWidth"), decodeWidth}}));
}

void TestPosterNetwork::posterSeenOnceShowsAfterARestartWithoutARequest()
{
    const QString path = QStringLiteral("/posters/17.jpg");
    {
        auto engine = newEngine();
        auto poster = createPoster(*engine, path);
        QVERIFY(poster);
        QTRY_VERIFY(poster->property("showingPicture").toBool());
        QCOMPARE(requestsTo(path), 1);
        QCOMPARE(m_panel.requestsTo(path).first().header(QStringLiteral("user-agent")),
                 QString::fromLatin1(orvane::kDataUserAgent));
    }
    // A new engine with new managers on the same folder, as after a restart. Another decode width keeps
    // the process's in-memory picture cache out of it: the bytes must come from the disk.
    auto engine = newEngine();
    auto poster = createPoster(*engine, path, 200);
    QTRY_VERIFY(poster->property("showingPicture").toBool());
    QCOMPARE(requestsTo(path), 1);
}

void TestPosterNetwork::badAddressesEndInTheFallback_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("404") << QStringLiteral("/posters/404.jpg");
    QTest::newRow("HTML body") << QStringLiteral("/posters/html.jpg");
    QTest::newRow("hangs") << QStringLiteral("/posters/9999.jpg");
}

void TestPosterNetwork::badAddressesEndInTheFallback()
{
    QFETCH(QString, path);
    for (int visit = 1; visit <= 2; ++visit) {
        auto engine = newEngine();
        auto poster = createPoster(*engine, path, 300 + visit);
        QVERIFY(poster);
        QTRY_VERIFY_WITH_TIMEOUT(poster->property("showingFallback").toBool(), 5000);
        QVERIFY(!poster->property("showingPicture").toBool());
        // A failure is not kept in the cache: the next visit asks the panel again.
        QCOMPARE(requestsTo(path), visit);
    }
}

// Only one cache writes a folder at a time; a second engine meanwhile loads straight from the network.
void TestPosterNetwork::aSecondEngineOnTheSameFolderStillLoads()
{
    auto first = newEngine();
    auto firstPoster = createPoster(*first, QStringLiteral("/posters/21.jpg"));
    QTRY_VERIFY(firstPoster->property("showingPicture").toBool());
    auto second = newEngine();
    auto secondPoster = createPoster(*second, QStringLiteral("/posters/22.jpg"));
    QTRY_VERIFY(secondPoster->property("showingPicture").toBool());
    QCOMPARE(requestsTo(QStringLiteral("/posters/22.jpg")), 1);
}

// Held keys create and destroy posters within a few frames: those never reach the network.
void TestPosterNetwork::aPosterThatOnlyFliesPastRequestsNothing()
{
    auto engine = newEngine();
    const QString path = QStringLiteral("/posters/31.jpg");
    createPoster(*engine, path).reset();
    QTest::qWait(400);
    QCOMPARE(requestsTo(path), 0);
    auto poster = createPoster(*engine, path);
    QTRY_VERIFY(poster->property("showingPicture").toBool());
    QCOMPARE(requestsTo(path), 1);
}

QTEST_MAIN(TestPosterNetwork)
#include "tst_poster_network.moc"
