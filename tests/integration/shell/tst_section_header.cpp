/*
 * Integration test that builds the shell's SectionPlaceholder for one kind on a real AppState from
 * AppStateFixture. It reads the properties of named children to check the header's title,
 * subtitle, sync hint, divider and error line. Each test stores a synced three-item M3U playlist,
 * initializes the fixture and only then builds the section. The refresh test has the panel answer
 * the playlist with a delayed 500, then checks the header while the sync runs and after it fails.
 */
#include "app_state_fixture.h"
#include "app_state_qml.h"
#include "feature_plugins.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

using namespace orvane;
using namespace orvane::testing;

namespace {

// A section of the shell on the fixture's real state, outside any window.
struct Section
{
    // Declared before root, so root is destroyed first, while the engine that created it still
    // exists.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;

    // kind follows the data rows: 0 is live, 1 movies, 2 series.
    Section(AppState *state, int kind)
    {
        // Done before the component compiles, so the QML can reach the state.
        exposeToQml(state);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Orvane.Shell\n"
                          "SectionPlaceholder { width: 800; height: 600 }",
                          QUrl());
        if (component.isError()) {
            qWarning() << component.errors();
            // root stays null on a compile error; tests check it with QVERIFY(section.root).
            return;
        }
        root.reset(component.createWithInitialProperties({{QStringLiteral("kind"), kind}}));
        if (!root)
            qWarning() << component.errors();
    }

    // Finds a descendant by objectName; when none exists it returns an invalid QVariant, which
    // reads as an empty string or false, so a missing child fails the comparisons rather than
    // crashing.
    QVariant at(const char *name, const char *property) const
    {
        QObject *child = root->findChild<QObject *>(QLatin1String(name));
        return child ? child->property(property) : QVariant();
    }
};

} // namespace

class TestSectionHeader : public QObject
{
    Q_OBJECT

  private slots:
    void headerShowsCountsAndPlaylist_data();
    void headerShowsCountsAndPlaylist();
    void refreshShowsSyncAndItsFailure();
};

void TestSectionHeader::headerShowsCountsAndPlaylist_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    // syncHint is compared against the visibility of the sectionBody item.
    QTest::addColumn<bool>("syncHint");
    QTest::newRow("live") << 0 << QStringLiteral("Live TV") << QStringLiteral("3 channels  ·  Home") << false;
    // Only channels were synced, so movies and series show a count of 0 together with the sync
    // hint.
    QTest::newRow("movies, none yet")
        << 1 << QStringLiteral("Movies") << QStringLiteral("0  ·  Home") << true;
    QTest::newRow("series, none yet")
        << 2 << QStringLiteral("Series") << QStringLiteral("0  ·  Home") << true;
}

void TestSectionHeader::headerShowsCountsAndPlaylist()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(bool, syncHint);

    AppStateFixture f;
    MediaSource home = f.m3uSource(QStringLiteral("home"), 3);
    home.name = QStringLiteral("Home");
    f.storeSynced(home, 3, f.clock);
    f.initialize();
    // Precondition for the header to name the playlist.
    QVERIFY(f.state->hasActivePlaylist());

    Section section(f.state.get(), kind);
    QVERIFY(section.root);
    QCOMPARE(section.at("sectionTitle", "text").toString(), title);
    QCOMPARE(section.at("sectionSubtitle", "text").toString(), subtitle);
    QCOMPARE(section.at("sectionBody", "visible").toBool(), syncHint);
    QVERIFY(section.at("sectionContent", "visible").toBool());
    // The waiting card must not exist at all, not merely be hidden.
    QVERIFY(!section.root->findChild<QObject *>(QStringLiteral("waitingCard")));
    QVERIFY(!section.at("syncError", "visible").toBool());
    QVERIFY(section.at("headerDivider", "visible").toBool());
}

void TestSectionHeader::refreshShowsSyncAndItsFailure()
{
    AppStateFixture f;
    const MediaSource home = f.m3uSource(QStringLiteral("home"), 3);
    f.storeSynced(home, 3, f.clock);
    f.initialize();
    Section section(f.state.get(), 0);
    QVERIFY(section.root);

    // The 300 ms delay keeps the sync running for the checks right after the click, and status 500
    // makes it fail.
    TestPanel::Knobs failing;
    failing.delayMs = 300;
    failing.status = 500;
    f.panel.setKnobs(QStringLiteral("/home.m3u"), failing);
    QObject *refresh = section.root->findChild<QObject *>(QStringLiteral("refreshButton"));
    QVERIFY(refresh->property("enabled").toBool());
    // Emits the button's clicked signal directly, as a tap would, without a window.
    QVERIFY(QMetaObject::invokeMethod(refresh, "clicked"));

    // Checked straight after the click, before the delayed answer can arrive.
    QVERIFY(f.state->isSyncing());
    QVERIFY(!refresh->property("enabled").toBool());
    QVERIFY(refresh->property("busy").toBool());
    QVERIFY(section.at("syncProgress", "visible").toBool());
    QVERIFY(!section.at("headerDivider", "visible").toBool());

    // Waits for the failed sync to end before checking the error state.
    QVERIFY(f.waitIdle());
    QVERIFY(!f.state->lastSyncError().isEmpty());
    QVERIFY(refresh->property("enabled").toBool());
    QVERIFY(section.at("syncError", "visible").toBool());
    QVERIFY(section.at("headerDivider", "visible").toBool());
    // The stored catalogue stays: the failed sync leaves the count as it was.
    QCOMPARE(section.at("sectionSubtitle", "text").toString(), QStringLiteral("3 channels  ·  home"));
}

QTEST_MAIN(TestSectionHeader)
#include "tst_section_header.moc"
