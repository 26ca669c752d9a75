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

#include <zlib.h>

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
    void refusedPicturesAreAskedOnce_data();
    void refusedPicturesAreAskedOnce();
    void hugeDimensionsAreNotDecoded();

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

    const QByteArray noise = "\xff\xd8\n" + QByteArray(64 * 1024, 'x');
    TestPanel::Knobs endless;
    endless.endless = true;
    m_panel.setBody(QStringLiteral("/posters/endless.jpg"), noise, "image/jpeg");
    m_panel.setKnobs(QStringLiteral("/posters/endless.jpg"), endless);
    TestPanel::Knobs huge = endless;
    huge.endlessLength = qint64(2) << 30;
    m_panel.setBody(QStringLiteral("/posters/2gib.jpg"), noise, "image/jpeg");
    m_panel.setKnobs(QStringLiteral("/posters/2gib.jpg"), huge);
    TestPanel::Knobs loop;
    loop.redirectTo = QStringLiteral("/posters/loop.jpg");
    m_panel.setKnobs(QStringLiteral("/posters/loop.jpg"), loop);
}

namespace {

void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    const auto be32 = [&png](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.append(char((v >> shift) & 0xff));
    };
    be32(quint32(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    png.append(typed);
    be32(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
}

// A valid grey PNG of the given size, all black: a few hundred bytes per megapixel on the wire.
QByteArray blackPng(quint32 width, quint32 height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    for (quint32 v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((v >> shift) & 0xff));
    header.append("\x08\x00\x00\x00\x00", 5); // 8-bit grey, no interlace
    appendChunk(png, "IHDR", header);
    z_stream z{};
    deflateInit(&z, 9);
    const QByteArray row(qsizetype(width) + 1, '\0'); // filter byte and pixels
    QByteArray out(1 << 16, Qt::Uninitialized);
    QByteArray compressed;
    for (quint32 y = 0; y < height; ++y) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            compressed.append(out.constData(), out.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace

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

void TestPosterNetwork::refusedPicturesAreAskedOnce_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("maxRequests");
    QTest::newRow("endless body") << QStringLiteral("/posters/endless.jpg") << 1;
    QTest::newRow("2 GiB body") << QStringLiteral("/posters/2gib.jpg") << 1;
    // Five hops are followed; Qt sends a hop again once when the server closed its kept-alive connection.
    QTest::newRow("redirect loop") << QStringLiteral("/posters/loop.jpg") << 12;
    QTest::newRow("404") << QStringLiteral("/posters/404.jpg") << 1;
}

// A body past the cap is cut (an endless one would otherwise fill memory until the window dies), and an
// address the server refused is not asked again in the session, however many posters show it.
void TestPosterNetwork::refusedPicturesAreAskedOnce()
{
    QFETCH(QString, path);
    QFETCH(int, maxRequests);
    m_panel.clearRequests();
    auto engine = newEngine();
    auto poster = createPoster(*engine, path, 301);
    QVERIFY(poster);
    QTRY_VERIFY_WITH_TIMEOUT(poster->property("showingFallback").toBool(), 10000);
    const int asked = requestsTo(path);
    QVERIFY2(asked >= 1 && asked <= maxRequests, qPrintable(QString::number(asked)));
    for (int width = 302; width < 306; ++width) {
        auto again = createPoster(*engine, path, width);
        QTRY_VERIFY(again->property("showingFallback").toBool());
    }
    // A good picture on the same engine loads: the refusal is per address.
    auto good = createPoster(*engine, QStringLiteral("/posters/41.jpg"), 301);
    QTRY_VERIFY(good->property("showingPicture").toBool());
    QCOMPARE(requestsTo(path), asked);
}

// A small file that announces huge dimensions is refused before its pixels are allocated; a large but
// reasonable picture still shows.
void TestPosterNetwork::hugeDimensionsAreNotDecoded()
{
    m_panel.setBody(QStringLiteral("/posters/huge.png"), blackPng(10000, 10000), "image/png");
    m_panel.setBody(QStringLiteral("/posters/big.png"), blackPng(2000, 3000), "image/png");
    auto engine = newEngine();
    auto good = createPoster(*engine, QStringLiteral("/posters/big.png"));
    auto huge = createPoster(*engine, QStringLiteral("/posters/huge.png"));
    QTRY_VERIFY(good->property("showingPicture").toBool());
    QTRY_VERIFY(huge->property("showingFallback").toBool());
    QVERIFY(!huge->property("showingPicture").toBool());
}

QTEST_MAIN(TestPosterNetwork)
#include "tst_poster_network.moc"
