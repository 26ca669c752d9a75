/*
 * Integration test of the PosterImage QML item against PNG pictures served by a local TestPanel.
 * It checks that the current picture stays on screen while a slower new one loads, and that a
 * failed load shows the fallback and then recovers. initTestCase starts the panel, registers both
 * picture bodies with the second one delayed, and sets the engine's import path, all before any
 * poster is built. Each test builds its own poster through createPoster and reads its state only
 * through properties such as showingPicture, showingFallback and picture.
 */
#include "feature_plugins.h"
#include "test_panel.h"

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <memory>

using orvane::testing::TestPanel;

namespace {

// Encodes a solid picture of the given size as PNG bytes in memory, so the panel serves real
// decodable images without files on disk.
QByteArray png(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the array returned holds whatever save wrote.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// PosterImage against real pictures served over loopback.
class TestPosterImage : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void oldPictureStaysUntilTheNewOneIsReady();
    void failedLoadShowsTheFallback();

  private:
    // Returns null when the QML fails to compile, so callers check the result with QVERIFY before
    // using it.
    std::unique_ptr<QObject> createPoster(const QString &url);
    // Joins the panel's base URL and a path such as "/first.png"; the result is meaningful only
    // after the panel has started.
    QString at(const QString &path) const { return m_panel.baseUrl().toString() + path; }

    TestPanel m_panel;
    QQmlEngine m_engine;
};

void TestPosterImage::initTestCase()
{
    m_panel.start();
    m_panel.setBody(QStringLiteral("/first.png"), png(800, 1200, Qt::red), "image/png");
    m_panel.setBody(QStringLiteral("/second.png"), png(400, 600, Qt::blue), "image/png");
    // second.png answers 400 ms late, which the first test uses to catch the poster between two
    // pictures.
    TestPanel::Knobs slow;
    slow.delayMs = 400;
    m_panel.setKnobs(QStringLiteral("/second.png"), slow);
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

std::unique_ptr<QObject> TestPosterImage::createPoster(const QString &url)
{
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick\nimport Orvane.Widgets\n"
                      "PosterImage { width: 120; height: 180; title: \"Film\"; decodeWidth: 360 }",
                      QUrl());
    if (component.isError()) {
        qWarning() << component.errors();
        return {};
    }
    // url is passed as an initial property, so it is already set when the component completes.
    return std::unique_ptr<QObject>(component.createWithInitialProperties({{QStringLiteral("url"), url}}));
}

void TestPosterImage::oldPictureStaysUntilTheNewOneIsReady()
{
    auto poster = createPoster(at(QStringLiteral("/first.png")));
    QVERIFY(poster);
    // Checked before the event loop has run, so the first load is still pending.
    QVERIFY(!poster->property("showingPicture").toBool()); // placeholder while loading
    QVERIFY(!poster->property("showingFallback").toBool());
    QTRY_VERIFY(poster->property("showingPicture").toBool());
    auto *first = poster->property("picture").value<QQuickItem *>();
    QCOMPARE(first->property("source").toUrl().toString(), at(QStringLiteral("/first.png")));
    // Decoded at the decode width, whatever the picture's own size.
    QCOMPARE(first->implicitWidth(), 360.0);
    // 800 x 1200 scaled to the decode width of 360 keeps its 2:3 ratio: 1200 * 360 / 800 = 540.
    QCOMPARE(first->implicitHeight(), 540.0);

    poster->setProperty("url", at(QStringLiteral("/second.png")));
    // 150 ms is well under the 400 ms delay on second.png, so the new picture is still in flight
    // and the same item must still show the first one.
    QTest::qWait(150);
    QVERIFY(poster->property("showingPicture").toBool());
    QCOMPARE(poster->property("picture").value<QQuickItem *>(), first);
    QCOMPARE(first->property("source").toUrl().toString(), at(QStringLiteral("/first.png")));

    // The new picture arrives in another item; the first item is then hidden rather than reused.
    QTRY_VERIFY(poster->property("picture").value<QQuickItem *>() != first);
    auto *second = poster->property("picture").value<QQuickItem *>();
    QCOMPARE(second->property("source").toUrl().toString(), at(QStringLiteral("/second.png")));
    QVERIFY(second->isVisible());
    QVERIFY(!first->isVisible());
}

void TestPosterImage::failedLoadShowsTheFallback()
{
    auto poster = createPoster(at(QStringLiteral("/first.png")));
    QTRY_VERIFY(poster->property("showingPicture").toBool());
    poster->setProperty("url", at(QStringLiteral("/missing.png")));
    QTRY_VERIFY(poster->property("showingFallback").toBool());
    QVERIFY(!poster->property("showingPicture").toBool());
    // The fallback is found by its objectName among the poster's descendants.
    QVERIFY(poster->findChild<QQuickItem *>(QStringLiteral("fallback"))->isVisible());

    // Back to a working address: the picture returns.
    poster->setProperty("url", at(QStringLiteral("/first.png")));
    // Checked at once after the address changes, before any load can end: the fallback clears as
    // soon as a new address is set.
    QVERIFY(!poster->property("showingFallback").toBool());
    QTRY_VERIFY(poster->property("showingPicture").toBool());
}

QTEST_MAIN(TestPosterImage)
#include "tst_poster_image.moc"
