/*
 * Integration tests that load the settings screen from QML on a fresh engine reading a fixture's
 * app state, change that state through awaited calls or a clicked chip, and check the rows'
 * subtitles and the chips' selection. ShownSettings owns the engine and window for one screen, and
 * its destructor tears them down in order. findNamed locates rows and chips by object name
 * anywhere under the screen. The last test destroys its first screen before the fixture restarts,
 * then builds a second one on the re-initialized state.
 */
#include "app_state_fixture.h"
#include "app_state_qml.h"
#include "feature_plugins.h"
#include "wait_for.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

using orvane::testing::AppStateFixture;

namespace {

// Every object below `root`, visual children and owned objects alike (popups own their content).
QObject *findNamed(QObject *root, const QString &name)
{
    // A null root yields null, so a lookup under a missing parent simply finds nothing.
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    // Candidates merge QObject children, visual child items and any contentItem, each added once,
    // because popups and controls hold content outside plain children().
    QList<QObject *> next = root->children();
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems())
            if (!next.contains(child))
                next.append(child);
    }
    if (QObject *content = root->property("contentItem").value<QObject *>();
        content && !next.contains(content))
        next.append(content);
    // Depth-first in that candidate order; the first match wins, so duplicate names resolve to the
    // earliest found.
    for (QObject *child : next) {
        if (QObject *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// The settings screen in a window of its own, on an engine that reads `state`.
struct ShownSettings
{
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *screen = nullptr;

    explicit ShownSettings(orvane::AppState *state)
    {
        orvane::exposeToQml(state);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(engine.get());
        component.setData("import Orvane.Settings\nSettingsScreen {}", QUrl());
        window = std::make_unique<QQuickWindow>();
        window->resize(800, 600);
        screen = qobject_cast<QQuickItem *>(component.create());
        if (!screen)
            qWarning() << component.errors();
        else {
            // The window becomes QObject parent and the content item visual parent, and the screen
            // takes the window's full 800x600.
            screen->setParent(window.get());
            screen->setParentItem(window->contentItem());
            screen->setSize(window->size());
        }
        window->show();
    }
    // Screen first, then window, then engine last, so nothing created by the engine outlives it.
    ~ShownSettings()
    {
        delete screen;
        window.reset();
        engine.reset();
    }

    QObject *named(const QString &name) const { return findNamed(screen, name); }
    QString subtitle(const QString &row) const
    {
        return findNamed(named(row), QStringLiteral("rowSubtitle"))->property("text").toString();
    }
};

} // namespace

class TstSettingsScreen : public QObject
{
    Q_OBJECT

  private slots:
    // The Parental row says whether a PIN is set, following the state as the PIN comes and goes.
    void parentalRowFollowsThePin()
    {
        AppStateFixture fx;
        fx.initialize();
        ShownSettings shown(fx.state.get());
        QVERIFY(shown.screen);
        const QString parental = QStringLiteral("parentalRow");
        // With no PIN set the row shows its description instead of a status.
        QCOMPARE(shown.subtitle(parental), QStringLiteral("Protect selected categories with a 4-digit PIN"));

        // waitForTask blocks until the coroutine ends, so the state has changed before the
        // subtitle is read.
        orvane::waitForTask(fx.state->setPin(QStringLiteral("2580")));
        QCOMPARE(shown.subtitle(parental), QStringLiteral("On"));

        orvane::waitForTask(fx.state->resetParental());
        QCOMPARE(shown.subtitle(parental), QStringLiteral("Protect selected categories with a 4-digit PIN"));
    }

    // The Sources row counts every saved source, playlists and guides alike.
    void sourcesRowCountsSavedSources()
    {
        AppStateFixture fx;
        fx.initialize();
        ShownSettings shown(fx.state.get());
        QCOMPARE(shown.subtitle(QStringLiteral("sourcesRow")), QStringLiteral("0"));

        const orvane::MediaSource first = fx.m3uSource(QStringLiteral("first"), 3);
        orvane::waitForTask(fx.state->addSource(first));
        fx.waitIdle();
        const orvane::MediaSource second = fx.m3uSource(QStringLiteral("second"), 3);
        orvane::waitForTask(fx.state->addSource(second));
        fx.waitIdle();
        QCOMPARE(shown.subtitle(QStringLiteral("sourcesRow")), QStringLiteral("2"));
    }

    // An aspect chosen in the player sheet is the one selected after a restart on the same profile.
    void chosenAspectSurvivesARestart()
    {
        AppStateFixture fx;
        fx.initialize();
        {
            ShownSettings shown(fx.state.get());
            QObject *chip = shown.named(QStringLiteral("aspect_4:3"));
            QVERIFY(chip);
            QVERIFY(!chip->property("selected").toBool());
            // Emits the chip's clicked signal directly, with no mouse event.
            QVERIFY(QMetaObject::invokeMethod(chip, "clicked"));
            // Polls, as the selection may follow the state change later.
            QTRY_VERIFY(chip->property("selected").toBool());
            QVERIFY(!shown.named(QStringLiteral("aspect_fit"))->property("selected").toBool());
        }
        // The first ShownSettings ended with its block, so no screen reads the state across the
        // restart.
        fx.restart();
        fx.initialize();
        ShownSettings shown(fx.state.get());
        QCOMPARE(fx.state->defaultAspect(), QStringLiteral("4:3"));
        QVERIFY(shown.named(QStringLiteral("aspect_4:3"))->property("selected").toBool());
    }
};

QTEST_MAIN(TstSettingsScreen)
#include "tst_settings_screen.moc"
