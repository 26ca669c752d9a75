#include "mpv_engine.h"
#include "mpv_video_item.h"
#include "test_panel.h"
#include "wait_for.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <mpv/client.h>
#include <mpv/render.h>

#include <clocale>
#include <memory>

Q_IMPORT_QML_PLUGIN(Orvane_PlayerPlugin)

using orvane::MpvOpenGlVideoItem;
using orvane::MpvSoftwareVideoItem;
using orvane::VideoOptions;
using orvane::media::MpvEngine;
using orvane::testing::TestPanel;

namespace {

// 16:9 window around a 4:3 picture, so that every aspect mode draws differently.
constexpr int kWidth = 480;
constexpr int kHeight = 270;

int luma(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y));
}

// Mean brightness of a column (or row) band, so that a stray scaled edge pixel does not decide.
int columnMean(const QImage &image, int x)
{
    int sum = 0;
    for (int y = 0; y < image.height(); ++y)
        sum += luma(image, x, y);
    return sum / image.height();
}

int rowMean(const QImage &image, int y, int x0, int x1)
{
    int sum = 0;
    for (int x = x0; x < x1; ++x)
        sum += luma(image, x, y);
    return sum / (x1 - x0);
}

// For a look at what each path draws: ORVANE_VIDEO_SHOTS=<folder> keeps the checked grabs.
void keepShot(const QImage &shot, const QString &name)
{
    const QString folder = qEnvironmentVariable("ORVANE_VIDEO_SHOTS");
    if (!folder.isEmpty())
        shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// Both render paths through VideoSurface: the offscreen run gets the software item, the run under a
// virtual display (OpenGL scene graph) the framebuffer-object item; every test runs on whichever path
// the platform picks.
class TstPlayerVideo : public QObject
{
    Q_OBJECT

  private:
    TestPanel m_panel;
    QTemporaryDir m_dir;
    QQmlEngine m_qml;
    bool m_openGl = false;

    QString clipUrl() const { return m_panel.baseUrl().toString() + QStringLiteral("/movie/u/p/pattern.ts"); }

    static QList<QPair<QString, QString>> engineOptions()
    {
        // loop: the last frame must stay on screen however long a check waits.
        return {{QStringLiteral("vo"), QStringLiteral("libmpv")},
                {QStringLiteral("ao"), QStringLiteral("null")},
                {QStringLiteral("hwdec"), QStringLiteral("no")},
                {QStringLiteral("loop-file"), QStringLiteral("inf")}};
    }

    std::unique_ptr<QQuickWindow> makeWindow()
    {
        auto window = std::make_unique<QQuickWindow>();
        window->resize(kWidth, kHeight);
        window->setColor(Qt::magenta); // not black: the surface must draw its own background
        window->show();
        return window;
    }

    // A VideoSurface in the window's content item.
    QQuickItem *makeSurface(QQuickWindow &window, int aspectMode)
    {
        QQmlComponent component(&m_qml);
        component.setData("import QtQuick\nimport Orvane.Player\nVideoSurface {}", QUrl());
        auto *surface = qobject_cast<QQuickItem *>(component.beginCreate(m_qml.rootContext()));
        if (!surface) {
            qWarning() << component.errors();
            return nullptr;
        }
        surface->setParentItem(window.contentItem());
        surface->setProperty("aspectMode", aspectMode);
        component.completeCreate();
        return surface;
    }

    static QQuickItem *videoItem(QQuickItem *surface)
    {
        if (auto *gl = surface->findChild<MpvOpenGlVideoItem *>())
            return gl;
        return surface->findChild<MpvSoftwareVideoItem *>();
    }

    static int frames(QQuickItem *surface) { return surface->property("framesRendered").toInt(); }

    // As the page does: the first file opens once the surface can show it.
    static bool attach(QQuickItem *surface, MpvEngine *engine)
    {
        surface->setProperty("engine", QVariant::fromValue<QObject *>(engine));
        return QTest::qWaitFor([&] { return surface->property("ready").toBool(); }, 5000);
    }

  private Q_SLOTS:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C");
        m_qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QVERIFY(m_dir.isValid());
        // 320x240: the top quarter white, the rest grey. Bars are black, so picture and bars differ,
        // and the white band tells upright from mirrored and stretched from cropped.
        const QString path = m_dir.filePath(QStringLiteral("pattern.ts"));
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",       "error",
                                                "-f",       "lavfi",
                                                "-i",       "color=c=0x808080:s=320x240:r=25",
                                                "-vf",      "drawbox=x=0:y=0:w=320:h=60:color=white:t=fill",
                                                "-t",       "4",
                                                "-c:v",     "libx264",
                                                "-preset",  "veryfast",
                                                "-g",       "25",
                                                "-pix_fmt", "yuv420p",
                                                "-f",       "mpegts",
                                                "-y",       path});
        QVERIFY(ffmpeg.waitForFinished(60000));
        QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAll().constData());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(m_panel.start());
        m_panel.setBody(QStringLiteral("/movie/u/p/pattern.ts"), file.readAll(), "video/mp2t");

        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const auto api = window->rendererInterface()->graphicsApi();
        m_openGl = api == QSGRendererInterface::OpenGL;
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen") && !m_openGl)
            QSKIP("no OpenGL scene graph on this display");
        qInfo() << "scene graph:" << (m_openGl ? "OpenGL" : "software");
    }

    // The picture appears, upright, and frames keep coming.
    void playsUpright()
    {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        MpvEngine engine(engineOptions());
        QVERIFY(engine.isValid());
        QQuickItem *surface = makeSurface(*window, 1); // fill: no bars anywhere
        QVERIFY(surface);
        QQuickItem *item = videoItem(surface);
        QVERIFY(item);
        QCOMPARE(qobject_cast<MpvOpenGlVideoItem *>(item) != nullptr, m_openGl);
        surface->setProperty("engine", QVariant::fromValue<QObject *>(&engine));
        // The software context is made at once; the OpenGL one at the next frame on the render thread.
        QCOMPARE(surface->property("ready").toBool(), !m_openGl);
        QVERIFY(attach(surface, &engine));
        engine.open(clipUrl(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(frames(surface) >= 10, 10000);
        const int seen = frames(surface);
        QTRY_VERIFY_WITH_TIMEOUT(frames(surface) >= seen + 10, 5000);

        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = window->grabWindow(), luma(shot, kWidth / 2, 10) > 200), 5000);
        // fill crops 45 px of the 360-px-high scaled picture at the top: the white band ends near y 45.
        QVERIFY2(rowMean(shot, 10, 0, kWidth) > 200, "top is not the white band: mirrored?");
        QVERIFY(rowMean(shot, kHeight - 10, 0, kWidth) > 100);
        QVERIFY(rowMean(shot, kHeight - 10, 0, kWidth) < 160);
        QVERIFY(columnMean(shot, 3) > 100); // no bar
        keepShot(shot, m_openGl ? QStringLiteral("gl_upright") : QStringLiteral("sw_upright"));
        delete surface;
    }

    void aspectModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("sideBars");     // black columns at the left and right edges
        QTest::addColumn<bool>("whiteAtRow56"); // stretched or fitted: the white band reaches y 67
        QTest::newRow("fit") << 0 << true << true;
        QTest::newRow("fill") << 1 << false << false; // cropped: the band ends at y 45
        QTest::newRow("16:9") << 2 << false << true;
        QTest::newRow("4:3") << 3 << true << true;
    }

    void aspectModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, sideBars);
        QFETCH(bool, whiteAtRow56);
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        MpvEngine engine(engineOptions());
        // Start in fit and switch, so that a change on a running engine is what gets drawn.
        QQuickItem *surface = makeSurface(*window, 0);
        QVERIFY(surface);
        QVERIFY(attach(surface, &engine));
        engine.open(clipUrl(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(frames(surface) >= 5, 10000);
        // Paused, so that only the change itself can redraw the picture.
        engine.setPaused(true);
        QTRY_VERIFY(engine.paused());
        QTest::qWait(100);
        surface->setProperty("aspectMode", mode);
        QCOMPARE(videoItem(surface)->property("aspectMode").toInt(), mode);

        // In fit and 4:3 the picture is 360 px wide: bars of 60 px on each side.
        const auto matches = [&](const QImage &shot) {
            const bool bars = columnMean(shot, 20) < 30 && columnMean(shot, kWidth - 21) < 30;
            const bool picture = columnMean(shot, kWidth / 2) > 100;
            const bool white = luma(shot, kWidth / 2, 56) > 200;
            return picture && bars == sideBars && white == whiteAtRow56;
        };
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = window->grabWindow(), matches(shot)), 5000);
        keepShot(shot, (m_openGl ? QStringLiteral("gl_aspect_") : QStringLiteral("sw_aspect_")) +
                           QString::number(mode));
        delete surface;
    }

    // The engine may go before the item or after it; either way the handle is destroyed exactly once,
    // after the render context, and nothing draws from a dead engine.
    void destructionOrder_data()
    {
        QTest::addColumn<bool>("engineFirst");
        QTest::newRow("engine first") << true;
        QTest::newRow("item first") << false;
    }

    void destructionOrder()
    {
        QFETCH(bool, engineFirst);
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *engine = new MpvEngine(engineOptions());
        std::weak_ptr<mpv_handle> handle = engine->sharedHandle();
        QQuickItem *surface = makeSurface(*window, 0);
        QVERIFY(surface);
        QVERIFY(attach(surface, engine));
        engine->open(clipUrl(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(frames(surface) >= 5, 10000);

        if (engineFirst) {
            delete engine;
            // The item lets go at once (software) or at its next frame on the render thread (OpenGL).
            QTRY_VERIFY_WITH_TIMEOUT(handle.expired(), 5000);
            QVERIFY(!surface->property("engine").value<QObject *>());
            const int stopped = frames(surface);
            QTest::qWait(300);
            QCOMPARE(frames(surface), stopped);
            window->grabWindow(); // still draws (black) without an engine
            delete surface;
        } else {
            delete surface;
            window->grabWindow(); // the render thread drops the removed item's renderer
            QTest::qWait(100);
            QVERIFY(!handle.expired()); // the engine still owns it
            delete engine;
            QTRY_VERIFY_WITH_TIMEOUT(handle.expired(), 5000);
        }
        window.reset();
        QTest::qWait(50); // a queued update for a gone item must be harmless
    }

    // libmpv refuses the render context (here: the core's one context is taken already): the OpenGL path
    // falls back to the software renderer, and when that is refused too the surface says so instead of
    // never becoming ready.
    void refusedRenderContext()
    {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        MpvEngine engine(engineOptions());
        mpv_render_context *taken = nullptr;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        QVERIFY(mpv_render_context_create(&taken, engine.sharedHandle().get(), params) >= 0);
        QQuickItem *surface = makeSurface(*window, 0);
        QVERIFY(surface);
        surface->setProperty("engine", QVariant::fromValue<QObject *>(&engine));
        QTRY_VERIFY_WITH_TIMEOUT(surface->property("failed").toBool(), 5000);
        mpv_render_context_free(taken);
        QVERIFY(!surface->property("ready").toBool());
        QVERIFY(qobject_cast<MpvSoftwareVideoItem *>(videoItem(surface)));
        QCOMPARE(surface->property("softwareFallback").toBool(), m_openGl);

        // Another engine is tried afresh.
        MpvEngine good(engineOptions());
        QVERIFY(attach(surface, &good));
        QVERIFY(!surface->property("failed").toBool());
        delete surface;
    }

    // The window goes while the engine still plays: the render context goes with the scene graph.
    void windowClosesFirst()
    {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        MpvEngine engine(engineOptions());
        QQuickItem *surface = makeSurface(*window, 0);
        QVERIFY(surface);
        QVERIFY(attach(surface, &engine));
        engine.open(clipUrl(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(frames(surface) >= 3, 10000);
        window.reset(); // deletes the surface with the content item
        QTest::qWait(100);
    }

    // The page configures the engine with awaited MpvEngine::setProperty calls while the surface writes its
    // own settings: those must not wake the pending call (a stray wake-up crashed it).
    void writesLeavePendingSetPropertyAlone()
    {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        MpvEngine engine(engineOptions());
        QQuickItem *surface = makeSurface(*window, 0);
        QVERIFY(surface);
        for (int mode = 0; mode < 4; ++mode) {
            surface->setProperty("engine", QVariant::fromValue<QObject *>(mode % 2 ? nullptr : &engine));
            surface->setProperty("aspectMode", mode);
            QCOMPARE(orvane::waitForTask(
                         engine.setProperty(QStringLiteral("network-timeout"), QStringLiteral("15"))),
                     0);
        }
        delete surface;
    }

    // Every setting the items hand to libmpv exists in this libmpv, with a value it accepts.
    void optionsAccepted()
    {
        mpv_handle *h = mpv_create();
        QVERIFY(h);
        QList<QPair<QString, QString>> all =
            VideoOptions::subtitleStyleOptions() + VideoOptions::scalingOptions();
        for (int mode = 0; mode < 4; ++mode)
            all += VideoOptions::aspectOptions(mode);
        for (const auto &[name, value] : all)
            QVERIFY2(mpv_set_option_string(h, name.toUtf8().constData(), value.toUtf8().constData()) == 0,
                     qPrintable(name + QLatin1Char('=') + value));
        mpv_terminate_destroy(h);
    }
};

QTEST_MAIN(TstPlayerVideo)
#include "tst_player_video.moc"
