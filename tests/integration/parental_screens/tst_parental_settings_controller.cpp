/*
 * Integration tests for the parental settings page controller, each run on a fresh AppStateFixture
 * that holds one playlist with live, movie and series categories. init stores the playlist,
 * initializes the state and stores it again, then points the shared ParentalGate at that state;
 * cleanup detaches the gate before the fixture is destroyed. Tests open a page through openPage,
 * which calls setState and then start, and wait with loaded() for the asynchronous category load.
 * They read the lock switches through the CategoryLockModel exposed as the "categories" property.
 * ScriptedDialogs answers PIN dialogs from key strings, where "!" closes a dialog.
 */
#include "app_database.h"
#include "parental_fixture.h"
#include "parental_settings_controller.h"

#include <QSignalSpy>

using namespace orvane;
using namespace orvane::testing;

class TstParentalSettingsController : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppStateFixture> fx;
    // Process-wide singleton; init and cleanup set and clear its state around every test, so it
    // never keeps a pointer into a fixture that has been destroyed.
    ParentalGate *gate = ParentalGate::instance();

    // One playlist with categories of every kind, two of them adult-looking. Stored again after start-up,
    // whose first sync replaces the catalogue with the served playlist.
    void storePlaylist()
    {
        MediaSource source = fx->m3uSource(QStringLiteral("home"), 1);
        ParsedCatalogBundle bundle;
        // All three kinds are flagged so the bundle carries live, movie and series categories; the
        // page starts on the three live ones.
        bundle.hasLive = bundle.hasMovies = bundle.hasSeries = true;
        // Captures source and bundle by reference; `order` is the position within its own kind, so
        // each kind starts again at 0.
        const auto add = [&](const char *id, CatalogKind kind, const char *name, int order) {
            bundle.categories.append(
                {source.id, QString::fromLatin1(id), kind, QString::fromUtf8(name), order});
        };
        add("l1", CatalogKind::live, "News", 0);
        add("l2", CatalogKind::live, "XXX Nights", 1);
        add("l3", CatalogKind::live, "Sports", 2);
        add("m1", CatalogKind::movie, "Action", 0);
        add("m2", CatalogKind::movie, "Adult 18+", 1);
        add("s1", CatalogKind::series, "Drama", 0);
        // Order matters: the source row first, then the catalogue keyed by its id, then the
        // last-synced stamp taken from the fixture clock.
        done(fx->db->upsertSource(source));
        done(fx->db->replaceCatalogForSource(source.id, bundle));
        done(fx->db->updateSourceLastSynced(source.id, fx->clock));
    }

    // Category names in the order the page lists them, for exact list comparisons.
    static QStringList names(const ParentalSettingsController &page)
    {
        QStringList list;
        for (const MediaCategory &category : page.categories())
            list.append(category.name);
        return list;
    }

    // Goes through the Qt property system, the same route a QML view takes; value<T*>() yields
    // nullptr if the property holds something else.
    static CategoryLockModel *rows(const ParentalSettingsController &page)
    {
        return page.property("categories").value<CategoryLockModel *>();
    }

    // The lock switch values as the page shows them.
    static QStringList lockedNames(const ParentalSettingsController &page)
    {
        QStringList list;
        const CategoryLockModel *model = rows(page);
        // Reads LockedRole row by row, so the result reflects what the model reports rather than
        // the stored locks.
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            if (index.data(CategoryLockModel::LockedRole).toBool())
                list.append(index.data(CategoryLockModel::NameRole).toString());
        }
        return list;
    }

    // setState comes before start, so the page checks access and loads against the fixture's
    // state.
    std::unique_ptr<ParentalSettingsController> openPage()
    {
        auto page = std::make_unique<ParentalSettingsController>();
        page->setState(fx->state.get());
        page->start();
        return page;
    }

    // Both conditions must hold at once: a matching count alone could be seen while a reload is
    // still in flight. The wait gives up after 5000 ms.
    static bool loaded(const ParentalSettingsController &page, qsizetype count)
    {
        return QTest::qWaitFor([&] { return !page.loadingCategories() && page.categories().size() == count; },
                               5000);
    }

  private slots:
    void init()
    {
        fx = std::make_unique<AppStateFixture>();
        storePlaylist();
        fx->initialize();
        storePlaylist();
        // Set after initialize, so the gate works on the fully started state.
        gate->setState(fx->state.get());
    }
    void cleanup()
    {
        // Gate first, then the fixture, so the singleton never sees a deleted state.
        gate->setState(nullptr);
        fx.reset();
    }

    // Without a PIN, access is decided at once with no dialog and nothing shows as locked.
    void withoutAPinTheContentShowsWithoutAsking()
    {
        ScriptedDialogs dialogs(fx->state.get());
        auto page = openPage();
        QVERIFY(page->accessChecked());
        QVERIFY(page->accessGranted());
        QVERIFY(loaded(*page, 3));
        QCOMPARE(names(*page), (QStringList{"News", "XXX Nights", "Sports"}));
        QVERIFY(lockedNames(*page).isEmpty());
        // A short pause lets a late dialog open before the test asserts that none did.
        QTest::qWait(20);
        QVERIFY(dialogs.opened.isEmpty());
    }

    // Each script is typed into the single Verify dialog; "0000!" enters a wrong PIN and then
    // closes the dialog.
    void withALockedSessionThePinDecides_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("granted");
        QTest::newRow("cancelled") << "!" << false;
        QTest::newRow("wrong, then closed") << "0000!" << false;
        QTest::newRow("right pin") << "1357" << true;
    }
    void withALockedSessionThePinDecides()
    {
        QFETCH(QString, script);
        QFETCH(bool, granted);
        // With a PIN set but the session not unlocked, the page must ask before it shows anything.
        run(fx->state->setPin(QStringLiteral("1357")));
        ScriptedDialogs dialogs(fx->state.get());
        dialogs.scripts = {script};
        auto page = openPage();
        QSignalSpy close(page.get(), &ParentalSettingsController::closeRequested);
        // Before the dialog answers, access is withheld and no categories are loaded.
        QVERIFY(!page->accessGranted());
        QVERIFY(page->categories().isEmpty());

        // Waits for whichever outcome comes first: access granted or a request to close the page.
        QVERIFY(QTest::qWaitFor([&] { return page->accessGranted() || !close.isEmpty(); }, 5000));
        // One dialog in every row, including the wrong-then-closed one: a wrong PIN keeps the same
        // dialog open for another try.
        QCOMPARE(dialogs.opened, QList{PinDialogController::Mode::Verify});
        QCOMPARE(page->accessGranted(), granted);
        // A denied page asks once to be closed; a granted one never does.
        QCOMPARE(close.size(), granted ? 0 : 1);
        if (granted) {
            QVERIFY(loaded(*page, 3));
            // Among the live rows, only the adult-looking "XXX Nights" shows as locked.
            QCOMPARE(lockedNames(*page), QStringList{"XXX Nights"});
        }
        // The page's PIN grants the page only: browsing keeps hiding locked categories.
        QVERIFY(!fx->state->parentalUnlocked());
    }

    void anUnlockedSessionShowsThePageDirectly()
    {
        run(fx->state->setPin(QStringLiteral("1357")));
        // An unlocked session grants the page without a dialog.
        fx->state->unlockParentalSession();
        ScriptedDialogs dialogs(fx->state.get());
        auto page = openPage();
        QVERIFY(page->accessGranted());
        // lockNow relocks the session for browsing but leaves the open page's access as it was.
        page->lockNow();
        QVERIFY(!fx->state->parentalUnlocked());
        QVERIFY(page->accessGranted());
        QVERIFY(dialogs.opened.isEmpty());
    }

    void kindChipsListThatKindsCategories()
    {
        auto page = openPage();
        QVERIFY(loaded(*page, 3));
        // The chip takes a kind name; each change starts a new asynchronous load, which loaded()
        // waits out.
        page->selectKind(QStringLiteral("movie"));
        QCOMPARE(page->kindName(), QStringLiteral("movie"));
        QVERIFY(loaded(*page, 2));
        QCOMPARE(names(*page), (QStringList{"Action", "Adult 18+"}));
        page->selectKind(QStringLiteral("series"));
        QVERIFY(loaded(*page, 1));
        QCOMPARE(names(*page), QStringList{"Drama"});
    }

    void creatingAPinLocksAdultCategoriesAndAnnouncesIt()
    {
        ScriptedDialogs dialogs(fx->state.get());
        // The eight digits are the new PIN typed twice, create step and confirm step;
        // verifyPin("2468") below confirms the result.
        dialogs.scripts = {QStringLiteral("24682468")};
        auto page = openPage();
        QVERIFY(loaded(*page, 3));
        QSignalSpy created(page.get(), &ParentalSettingsController::pinCreated);
        page->createPin();
        QVERIFY(created.wait(5000));
        QVERIFY(fx->state->hasPin());
        // Creating a PIN grants the page but leaves the session locked.
        QVERIFY(!fx->state->parentalUnlocked());
        QVERIFY(page->accessGranted());
        QCOMPARE(fx->state->verifyPin(QStringLiteral("2468")).status, PinStatus::ok);
        QVERIFY(loaded(*page, 3));
        QCOMPARE(lockedNames(*page), QStringList{"XXX Nights"});

        // Changing asks for the new PIN only and does not announce; a mismatch then cancel keeps the old one.
        dialogs.scripts = {QStringLiteral("11112222!"), QStringLiteral("33333333")};
        page->changePin();
        // Waits for the most recently opened dialog; the short pause gives a cancelled change time
        // to show it stored nothing.
        QVERIFY(QTest::qWaitFor([&] { return dialogs.dialogs.back()->isFinished(); }, 5000));
        QTest::qWait(20);
        QCOMPARE(fx->state->verifyPin(QStringLiteral("2468")).status, PinStatus::ok);
        // A stored change bumps catalogRevision, so waiting on the revision tells the new PIN has
        // landed.
        const int revision = fx->state->catalogRevision();
        page->changePin();
        QVERIFY(QTest::qWaitFor([&] { return fx->state->catalogRevision() > revision; }, 5000));
        QCOMPARE(fx->state->verifyPin(QStringLiteral("3333")).status, PinStatus::ok);
        // pinCreated fires for the first PIN only, never for a change.
        QCOMPARE(created.size(), 1);
        // Three Create-mode dialogs (one create, two changes) and no Verify dialog, because the
        // page was granted without a PIN.
        QCOMPARE(dialogs.opened, QList<PinDialogController::Mode>(3, PinDialogController::Mode::Create));
    }

    // One toggle changes one row: no reset, no other row, also after the reload that the new revision starts.
    void aToggleChangesOnlyItsRow()
    {
        run(fx->state->setPin(QStringLiteral("1357")));
        fx->state->unlockParentalSession();
        auto page = openPage();
        QVERIFY(loaded(*page, 3));
        // The same model object is kept across the reload that the new revision starts; the spies
        // are attached to it.
        CategoryLockModel *model = rows(*page);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        const int revision = fx->state->catalogRevision();
        // "l3" is "Sports", row 2 of the live list.
        page->setCategoryLocked(QStringLiteral("l3"), true);
        QVERIFY(QTest::qWaitFor(
            [&] { return fx->state->catalogRevision() > revision && !page->loadingCategories(); }, 5000));
        QCOMPARE(lockedNames(*page), (QStringList{"XXX Nights", "Sports"}));
        // No reset and a single dataChanged limited to row 2 and LockedRole, even after the
        // reload.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).toModelIndex().row(), 2);
        QCOMPARE(changes.first().at(1).toModelIndex().row(), 2);
        QCOMPARE(changes.first().at(2).value<QList<int>>(), QList<int>{CategoryLockModel::LockedRole});
    }

    // A stored active id that names no playlist: the page shows the playlist every other screen shows.
    void aStaleActiveIdShowsTheFirstPlaylistsCategories()
    {
        // Stores an active id that matches no source, then restarts so the state reads it on
        // start-up.
        run(fx->prefs->setActiveSourceId(QStringLiteral("gone")));
        fx->restart();
        fx->initialize();
        storePlaylist();
        // The unknown id falls back to the stored playlist "home".
        QCOMPARE(fx->state->activeSourceIdText(), QStringLiteral("home"));
        auto page = openPage();
        QVERIFY(loaded(*page, 3));
        QCOMPARE(names(*page), (QStringList{"News", "XXX Nights", "Sports"}));
    }

    void switchesStoreLocksAndRemovingThePinClearsThem()
    {
        run(fx->state->setPin(QStringLiteral("1357")));
        fx->state->unlockParentalSession();
        auto page = openPage();
        QVERIFY(loaded(*page, 3));

        const int revision = fx->state->catalogRevision();
        // Unlocking "l2" explicitly overrides the default lock on an adult-looking category.
        page->setCategoryLocked(QStringLiteral("l2"), false); // explicit unlock of an adult-looking one
        page->setCategoryLocked(QStringLiteral("l3"), true);
        // Waits on the model's rows rather than on the revision, since two toggles are in flight.
        QVERIFY(QTest::qWaitFor([&] { return lockedNames(*page) == QStringList{"Sports"}; }, 5000));
        QVERIFY(fx->state->catalogRevision() > revision);

        // Stored: a new process sees the same locks.
        fx->restart();
        fx->initialize();
        storePlaylist();
        // After restart and initialize, the gate is pointed at the state again, as init does.
        gate->setState(fx->state.get());
        ScriptedDialogs dialogs(fx->state.get());
        // The restarted session is locked again, so the page asks for the stored PIN once.
        dialogs.scripts = {QStringLiteral("1357")};
        page = openPage();
        QVERIFY(QTest::qWaitFor([&] { return page->accessGranted(); }, 5000));
        QVERIFY(loaded(*page, 3));
        QCOMPARE(lockedNames(*page), QStringList{"Sports"});

        // Removing the PIN also empties the stored category locks, and the rows follow.
        page->removePin();
        QVERIFY(QTest::qWaitFor([&] { return !fx->state->hasPin(); }, 5000));
        QVERIFY(fx->state->categoryLocks().isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return lockedNames(*page).isEmpty(); }, 5000));
    }
};

// Generates main with a QApplication for this test class.
QTEST_MAIN(TstParentalSettingsController)
#include "tst_parental_settings_controller.moc"
