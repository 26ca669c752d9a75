/*
 * Builds whole shell screens by QML type name on a real fixture state. It checks their header
 * text, the sync hint, the refresh-then-fail flow, and that the sidebar's playlist chip asks the
 * Navigator to open the sources manager. Section compiles the given type with the Shell, Live and
 * Browse modules imported, and offers a lookup by objectName plus a search for any visible item
 * showing a given text. Each test stores a synced three-item playlist and calls initialize before
 * building its screen.
 */
#include "app_state_fixture.h"
#include "app_state_qml.h"
#include "feature_plugins.h"
#include "navigator.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

#include <algorithm>

#include <memory>

using namespace orvane;
using namespace orvane::testing;

namespace {

// A piece of the shell on the fixture's real state, outside any window.
struct Section
{
    // Declared before root, so the created object is destroyed while its engine still exists.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;

    // type is spliced into the QML source, so it must name a type from the imported modules.
    explicit Section(AppState *state, const QByteArray &type)
    {
        exposeToQml(state);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // For type "LiveTvScreen" the source ends with "LiveTvScreen { width: 800; height: 600 }"
        // after the four imports.
        component.setData("import QtQuick\nimport Orvane.Shell\nimport Orvane.Live\nimport Orvane.Browse\n" +
                              type + " { width: 800; height: 600 }",
                          QUrl());
        if (component.isError()) {
            qWarning() << component.errors();
            return;
        }
        // No initial properties: the screens read everything from the exposed state.
        root.reset(component.create());
        if (!root)
            qWarning() << component.errors();
    }

    // Whether a shown text item reads `text`.
    bool showsText(const QString &text) const
    {
        // Every descendant QQuickItem is searched, not only direct children.
        const auto items = root->findChildren<QQuickItem *>();
        return std::any_of(items.cbegin(), items.cend(), [&](QQuickItem *item) {
            // Items without a text property give an empty string, so they never match a non-empty
            // text.
            return item->isVisible() && item->property("text").toString() == text;
        });
    }

    QVariant at(const char *name, const char *property) const
    {
        // A missing child yields an invalid QVariant, which reads as an empty string or false.
        QObject *child = root->findChild<QObject *>(QLatin1String(name));
        return child ? child->property(property) : QVariant();
    }
};

} // namespace

class TestShellWithPlaylist : public QObject
{
    Q_OBJECT

  private slots:
    void headerShowsCountsAndPlaylist_data();
    void headerShowsCountsAndPlaylist();
    void refreshShowsSyncAndItsFailure();
    void sidebarChipOpensThePlaylistManager();
};

void TestShellWithPlaylist::headerShowsCountsAndPlaylist_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    // syncHint says whether the refresh hint text is shown on the screen.
    QTest::addColumn<bool>("syncHint");
    QTest::newRow("live") << QByteArray("LiveTvScreen") << QStringLiteral("Live TV")
                          << QStringLiteral("3 channels  ·  Home") << false;
    QTest::newRow("movies, none yet")
        << QByteArray("MoviesScreen") << QStringLiteral("Movies") << QStringLiteral("0  ·  Home") << true;
    QTest::newRow("series, none yet")
        << QByteArray("SeriesScreen") << QStringLiteral("Series") << QStringLiteral("0  ·  Home") << true;
}

void TestShellWithPlaylist::headerShowsCountsAndPlaylist()
{
    QFETCH(QByteArray, type);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(bool, syncHint);

    AppStateFixture f;
    MediaSource home = f.m3uSource(QStringLiteral("home"), 3);
    home.name = QStringLiteral("Home");
    f.storeSynced(home, 3, f.clock);
    f.initialize();
    QVERIFY(f.state->hasActivePlaylist());

    Section section(f.state.get(), type);
    QVERIFY(section.root);
    QCOMPARE(section.at("sectionTitle", "text").toString(), title);
    QCOMPARE(section.at("sectionSubtitle", "text").toString(), subtitle);
    const QString hint = QStringLiteral("Tap Refresh to sync channels and titles from your playlist.");
    // The shown case is retried until the hint appears; the absent case is checked once, right
    // away.
    if (syncHint)
        QTRY_VERIFY(section.showsText(hint));
    else
        QVERIFY(!section.showsText(hint));
    QVERIFY(section.at("sectionContent", "visible").toBool());
    // The waiting card must not exist at all, not merely be hidden.
    QVERIFY(!section.root->findChild<QObject *>(QStringLiteral("waitingCard")));
    QVERIFY(!section.at("syncError", "visible").toBool());
    QVERIFY(section.at("headerDivider", "visible").toBool());
}

void TestShellWithPlaylist::refreshShowsSyncAndItsFailure()
{
    AppStateFixture f;
    const MediaSource home = f.m3uSource(QStringLiteral("home"), 3);
    f.storeSynced(home, 3, f.clock);
    f.initialize();
    // The string literal converts to the QByteArray type name.
    Section section(f.state.get(), "LiveTvScreen");
    QVERIFY(section.root);

    TestPanel::Knobs failing;
    failing.delayMs = 300;
    // Delayed by 300 ms so the running sync can be observed, and status 500 so it fails.
    failing.status = 500;
    f.panel.setKnobs(QStringLiteral("/home.m3u"), failing);
    QObject *refresh = section.root->findChild<QObject *>(QStringLiteral("refreshButton"));
    QVERIFY(refresh->property("enabled").toBool());
    // Emits clicked directly, as a tap would, without a window.
    QVERIFY(QMetaObject::invokeMethod(refresh, "clicked"));

    // Checked straight after the click, before the delayed answer arrives.
    QVERIFY(f.state->isSyncing());
    QVERIFY(!refresh->property("enabled").toBool());
    QVERIFY(refresh->property("busy").toBool());
    QVERIFY(section.at("syncProgress", "visible").toBool());
    QVERIFY(!section.at("headerDivider", "visible").toBool());

    // Waits for the failed sync to finish before the error checks.
    QVERIFY(f.waitIdle());
    QVERIFY(!f.state->lastSyncError().isEmpty());
    QVERIFY(refresh->property("enabled").toBool());
    QVERIFY(section.at("syncError", "visible").toBool());
    QVERIFY(section.at("headerDivider", "visible").toBool());
    // The stored catalogue stays: the failed sync leaves the count as it was.
    QCOMPARE(section.at("sectionSubtitle", "text").toString(), QStringLiteral("3 channels  ·  home"));
}

void TestShellWithPlaylist::sidebarChipOpensThePlaylistManager()
{
    AppStateFixture f;
    MediaSource home = f.m3uSource(QStringLiteral("home"), 3);
    // A name unlike the source's "home" path, so the chip's text shows that it reads the stored
    // name.
    home.name = QStringLiteral("Living Room");
    f.storeSynced(home, 3, f.clock);
    f.initialize();
    Section shell(f.state.get(), "MainShell");
    QVERIFY(shell.root);

    QVERIFY(shell.at("playlistChip", "visible").toBool());
    QCOMPARE(shell.at("playlistName", "text").toString(), QStringLiteral("Living Room"));
    // Created before the click; the count is checked with no wait, so the push request must be
    // emitted during the click itself.
    QSignalSpy pushes(Navigator::instance(), &Navigator::pushRequested);
    auto *chip = shell.root->findChild<QObject *>(QStringLiteral("playlistChipButton"));
    QVERIFY(chip);
    QVERIFY(QMetaObject::invokeMethod(chip, "clicked"));
    QCOMPARE(pushes.size(), 1);
    // The first argument of the only emission is the page URL, which must equal what
    // Navigator::pageUrl builds for the manager page.
    QCOMPARE(pushes.at(0).at(0).toString(),
             Navigator::pageUrl(QStringLiteral("Sources/ManageSourcesScreen")));
}

QTEST_MAIN(TestShellWithPlaylist)
#include "tst_shell_with_playlist.moc"
