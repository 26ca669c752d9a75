#include "app_state_fixture.h"
#include "detached_task.h"
#include "navigator.h"
#include "poster_grid_controller.h"
#include "wait_for.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>

using namespace orvane;
using orvane::testing::AppStateFixture;

namespace {

QByteArray json(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QJsonObject category(const QString &id, const QString &name)
{
    return {{"category_id", id}, {"category_name", name}, {"parent_id", 0}};
}

// A movie; `rating` null leaves the member out.
QJsonObject movie(int id, const QString &name, const QString &categoryId, const QJsonValue &rating,
                  qint64 added)
{
    QJsonObject m{{"stream_id", id},
                  {"name", name},
                  {"category_id", categoryId},
                  {"stream_icon", ""},
                  {"added", QString::number(added)},
                  {"container_extension", "mp4"}};
    if (!rating.isNull())
        m.insert("rating", rating);
    return m;
}

// Movies: "Action 001".."Action 130" (category 10, every third rated 1..9, the rest without rating),
// "Drama A".."Drama E" (category 11, ratings "9.5", "", none, "abc", "4": the client keeps
// only positive numbers), "Zeta Hidden 1".."3"
// (category 12, the one the tests lock). Series: four without last-modified time, one category.
struct Catalogue
{
    AppStateFixture fx;
    MediaSource source;

    Catalogue()
    {
        QJsonArray movies;
        for (int i = 1; i <= 130; ++i)
            movies.append(movie(i, QStringLiteral("Action %1").arg(i, 3, 10, QLatin1Char('0')), "10",
                                i % 3 == 0 ? QJsonValue(QString::number(i % 9 + 1)) : QJsonValue(),
                                1000 + i));
        const QJsonValue dramaRatings[] = {"9.5", "", QJsonValue(), "abc", "4"};
        for (int i = 0; i < 5; ++i)
            movies.append(movie(200 + i, QStringLiteral("Drama %1").arg(QChar(u'A' + i)), "11",
                                dramaRatings[i], 2000 + i));
        for (int i = 1; i <= 3; ++i)
            movies.append(movie(300 + i, QStringLiteral("Zeta Hidden %1").arg(i), "12", "8", 3000 + i));
        // A real-world title: far longer than a card can show, with emoji.
        movies.append(movie(400, QString(40000, QChar(u'x')) + QStringLiteral("😀"), "13", QJsonValue(), 10));

        QJsonArray series;
        const char *names[] = {"Delta", "Alpha", "Charlie", "Bravo"};
        for (int i = 0; i < 4; ++i)
            series.append(QJsonObject{{"series_id", i + 1}, {"name", names[i]}, {"category_id", "20"}});

        fx.panel.setXtreamAnswer("get_vod_categories",
                                 json({category("10", "Action"), category("11", "Drama"),
                                       category("12", "Hidden"), category("13", "Long")}));
        fx.panel.setXtreamAnswer("get_vod_streams", json(movies));
        fx.panel.setXtreamAnswer("get_series_categories", json({category("20", "Shows")}));
        fx.panel.setXtreamAnswer("get_series", json(series));
        fx.initialize();

        source.id = QStringLiteral("panel");
        source.name = QStringLiteral("Panel");
        source.type = SourceType::xtream;
        source.createdAt = fx.clock;
        source.serverUrl = fx.panel.baseUrl().toString() + "/";
        source.username = QStringLiteral("user");
        source.password = QStringLiteral("pass");
        waitForTask(fx.state->addSource(source));
        fx.waitIdle();
    }

    // A started controller with its first page stored.
    template <typename Controller> std::unique_ptr<Controller> shown()
    {
        auto controller = std::make_unique<Controller>();
        controller->setState(fx.state.get());
        QSignalSpy stored(controller.get(), &CategoryBrowser::pageStored);
        controller->start();
        // A page may be stored before the call returns when the database is quick.
        if (stored.isEmpty() && !stored.wait(20000))
            qFatal("no first page");
        return controller;
    }
};

QStringList titles(const PosterGridController &c)
{
    QStringList out;
    for (int row = 0; row < c.itemCount(); ++row)
        out.append(c.rows().data(c.rows().index(row), PosterRoles::Title).toString());
    return out;
}

// Runs `trigger` and waits until it has stored a page (possibly before it returned).
template <typename Trigger> bool nextPage(PosterGridController &c, Trigger trigger)
{
    QSignalSpy stored(&c, &CategoryBrowser::pageStored);
    trigger();
    return !stored.isEmpty() || stored.wait(20000);
}

bool stored(QSignalSpy &spy)
{
    return !spy.isEmpty() || spy.wait(20000);
}

} // namespace

class TstPosterGridController : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        // The catalogue fixture above must really have stored it.
        Catalogue catalogue;
        QCOMPARE(catalogue.fx.state->movieCount(), 139);
        QCOMPARE(catalogue.fx.state->seriesCount(), 4);
    }

    // Letters typed one after another run one query, at least 220 ms after the last one; a search with fewer
    // than 120 results ends paging, and clearing it brings back the full unfiltered page with paging on
    // again.
    void searchIsDebouncedAndResetsPaging()
    {
        Catalogue catalogue;
        auto grid = catalogue.shown<MovieGridController>();
        QCOMPARE(grid->itemCount(), 120);
        QVERIFY(grid->hasMore());
        const int before = grid->pageQueries();

        QSignalSpy spy(grid.get(), &CategoryBrowser::pageStored);
        QElapsedTimer sinceLast;
        const QString word = QStringLiteral("Drama");
        for (int i = 1; i <= word.size(); ++i) {
            grid->setSearchText(word.left(i));
            sinceLast.start();
            QVERIFY(grid->searchPending());
            QCOMPARE(grid->pageQueries(), before);
        }
        QVERIFY(stored(spy));
        // A coarse timer may run out up to 5 % early.
        QVERIFY2(sinceLast.elapsed() >= PosterGridController::kSearchDebounceMs * 95 / 100,
                 qPrintable(QString::number(sinceLast.elapsed())));
        QCOMPARE(grid->pageQueries(), before + 1);
        QCOMPARE(titles(*grid), (QStringList{"Drama E", "Drama D", "Drama C", "Drama B", "Drama A"}));
        QVERIFY(!grid->hasMore());
        QVERIFY(!grid->loading()); // a search never shows the spinner

        // Paging stays off while the search holds fewer than a page.
        grid->loadMore();
        QTest::qWait(50);
        QCOMPARE(grid->pageQueries(), before + 1);

        QVERIFY(nextPage(*grid, [&] {
            grid->clearSearch();
            QVERIFY(grid->searchPending());
        }));
        QCOMPARE(grid->pageQueries(), before + 2);
        QCOMPARE(grid->itemCount(), 120);
        QVERIFY(grid->hasMore());
        QVERIFY(nextPage(*grid, [&] { grid->loadMore(); }));
        QCOMPARE(grid->itemCount(), 139);
        QVERIFY(!grid->hasMore());
    }

    // The active order again queries nothing; another order reloads the first page at once.
    void sortChangesOnlyWhenDifferent()
    {
        Catalogue catalogue;
        auto grid = catalogue.shown<MovieGridController>();
        const int before = grid->pageQueries();
        grid->changeSort(QStringLiteral("newest"));
        grid->changeSort(QStringLiteral("bogus"));
        QTest::qWait(50);
        QCOMPARE(grid->pageQueries(), before);
        QCOMPARE(grid->sortKey(), QStringLiteral("newest"));

        QSignalSpy spy(grid.get(), &CategoryBrowser::pageStored);
        grid->changeSort(QStringLiteral("az"));
        QCOMPARE(grid->sortKey(), QStringLiteral("az"));
        QVERIFY(stored(spy));
        QCOMPARE(grid->pageQueries(), before + 1);
        QCOMPARE(titles(*grid).first(), QStringLiteral("Action 001"));
    }

    // Top Rated: positive ratings first, highest first; missing, empty and non-numeric ones after them all.
    void ratingOrderPutsUnratedLast()
    {
        Catalogue catalogue;
        auto grid = catalogue.shown<MovieGridController>();
        QVERIFY(nextPage(*grid, [&] { grid->changeSort(QStringLiteral("rating")); }));
        QVERIFY(nextPage(*grid, [&] { grid->loadMore(); }));
        QCOMPARE(grid->itemCount(), 139);

        const auto &rows = grid->rows();
        QCOMPARE(rows.data(rows.index(0), PosterRoles::Title).toString(), QStringLiteral("Drama A"));
        double last = 1e9;
        bool unratedSeen = false;
        for (int row = 0; row < grid->itemCount(); ++row) {
            const QVariant badge = rows.data(rows.index(row), PosterRoles::Badge);
            bool numeric = false;
            const double value = badge.toString().toDouble(&numeric);
            const QString title = rows.data(rows.index(row), PosterRoles::Title).toString();
            if (numeric && value > 0) {
                QVERIFY2(!unratedSeen, qPrintable(title + " after an unrated one"));
                QVERIFY(value <= last);
                last = value;
            } else {
                unratedSeen = true;
            }
        }
        QVERIFY(unratedSeen);
    }

    // Badges: a rating is its text, no rating gives no chip (undefined); titles are clamped.
    void rolesCarryBadgeAndClampedTitle()
    {
        Catalogue catalogue;
        auto grid = catalogue.shown<MovieGridController>();
        QVERIFY(nextPage(*grid, [&] { grid->setSearchText(QStringLiteral("Drama")); }));
        const auto &rows = grid->rows();
        QHash<QString, QVariant> badges;
        for (int row = 0; row < grid->itemCount(); ++row)
            badges.insert(rows.data(rows.index(row), PosterRoles::Title).toString(),
                          rows.data(rows.index(row), PosterRoles::Badge));
        QCOMPARE(badges.value("Drama A"), QVariant(QStringLiteral("9.5")));
        QVERIFY(!badges.value("Drama C").isValid());
        QCOMPARE(badges.value("Drama E"), QVariant(QStringLiteral("4.0")));

        QVERIFY(nextPage(*grid, [&] { grid->setSearchText(QStringLiteral("xxxx")); }));
        QCOMPARE(grid->itemCount(), 1);
        const QString title = rows.data(rows.index(0), PosterRoles::Title).toString();
        QVERIFY(title.size() <= PosterGridController::kTitleLimit + 1);
        QVERIFY(title.endsWith(QChar(0x2026)));
        // Clamping never leaves half a surrogate pair behind.
        const QString emoji = PosterGridController::clampTitle(QString(199, u'y') + QStringLiteral("😀z"));
        QVERIFY(!emoji.at(emoji.size() - 2).isHighSurrogate());
    }

    // The search narrows the favourites too, and a locked category stays out of All, favourites and search.
    void searchNarrowsFavoritesAndKeepsLocksOut()
    {
        Catalogue catalogue;
        AppState &state = *catalogue.fx.state;
        for (const char *id : {"200", "201", "5", "301"})
            QVERIFY(
                waitForTask(state.toggleFavorite(QString::fromLatin1(id), CatalogKind::movie, {}, {}, {})));
        waitForTask(state.setPin(QStringLiteral("2580")));
        waitForTask(state.setCategoryLock(MediaCategory{catalogue.source.id, QStringLiteral("12"),
                                                        CatalogKind::movie, QStringLiteral("Hidden"), 0},
                                          true));
        state.lockParentalSession();
        catalogue.fx.waitIdle();

        auto grid = catalogue.shown<MovieGridController>();
        QCOMPARE(grid->lockedIds(), QStringList{QStringLiteral("12")});
        waitForTask(grid->selectCategory(kFavoritesId));
        QCOMPARE(grid->itemCount(), 3); // the locked favourite is not listed

        QVERIFY(nextPage(*grid, [&] { grid->setSearchText(QStringLiteral("drama")); }));
        QCOMPARE(titles(*grid).size(), 2);
        QVERIFY(titles(*grid).filter(QStringLiteral("Drama")).size() == 2);

        QVERIFY(nextPage(*grid, [&] { grid->setSearchText(QStringLiteral("Zeta")); }));
        QCOMPARE(grid->itemCount(), 0);

        waitForTask(grid->selectCategory(kAllCategoriesId));
        QCOMPARE(grid->itemCount(), 0);
        QVERIFY(nextPage(*grid, [&] { grid->clearSearch(); }));
        QVERIFY(!titles(*grid).join(u',').contains(QStringLiteral("Zeta")));
    }

    // Series without a last-modified time come by name under Newest.
    // The database fails under the screen (closed at quit): no flag stays set, the rows shown stay.
    void aFailingDatabaseLeavesNoLoadingFlag()
    {
        Catalogue catalogue;
        auto c = catalogue.shown<MovieGridController>();
        QCOMPARE(c->itemCount(), 120);
        catalogue.fx.db->close();
        const auto idle = [&] {
            return QTest::qWaitFor([&] { return !c->loading() && !c->loadingMore(); }, 5000);
        };
        c->loadMore();
        QVERIFY(idle());
        c->changeSort(QStringLiteral("az"));
        QVERIFY(idle());
        c->categoryTapped(QStringLiteral("11"), false);
        QVERIFY(idle());
        emit catalogue.fx.state->changed();
        c->refresh();
        QVERIFY(idle());
        QCOMPARE(c->itemCount(), 120);
        QVERIFY(c->hasMore());
    }

    // A search or a sort started while a reload is loading the categories: the reload's check of the
    // selection still holds (a category just locked or removed falls back to All), and the list shown is
    // built on the new categories with the new order or text.
    void searchOrSortDuringAReloadKeepsTheSelectionValid_data()
    {
        QTest::addColumn<bool>("removeCategory"); // else lock it
        QTest::addColumn<bool>("search");         // else sort
        QTest::newRow("lock, sort") << false << false;
        QTest::newRow("lock, search") << false << true;
        QTest::newRow("remove, sort") << true << false;
        QTest::newRow("remove, search") << true << true;
    }
    void searchOrSortDuringAReloadKeepsTheSelectionValid()
    {
        QFETCH(bool, removeCategory);
        QFETCH(bool, search);
        Catalogue catalogue;
        AppState &state = *catalogue.fx.state;
        waitForTask(state.setPin(QStringLiteral("2580")));
        state.lockParentalSession();
        catalogue.fx.waitIdle();
        auto grid = catalogue.shown<MovieGridController>();
        grid->setSearchDelayMs(60'000); // the search below runs when the test says
        const QString gone = removeCategory ? QStringLiteral("11") : QStringLiteral("12");
        waitForTask(grid->selectCategory(gone));
        QVERIFY(grid->itemCount() > 0);

        // Right after the notification that starts the grid's reload (the grid's slot runs first).
        bool raced = false;
        QMetaObject::Connection during;
        during = connect(&state, &AppState::changed, grid.get(), [&] {
            if (raced || !grid->loading())
                return;
            raced = true;
            disconnect(during);
            if (search) {
                grid->setSearchText(QStringLiteral("a"));
                detach(grid->reloadFirstPage()); // what the search delay runs
            } else {
                grid->changeSort(QStringLiteral("az"));
            }
        });
        if (removeCategory) {
            catalogue.fx.panel.setXtreamAnswer(
                "get_vod_categories",
                json({category("10", "Action"), category("12", "Hidden"), category("13", "Long")}));
            waitForTask(state.syncActivePlaylist(true));
        } else {
            waitForTask(state.setCategoryLock(
                MediaCategory{catalogue.source.id, gone, CatalogKind::movie, QStringLiteral("Hidden"), 0},
                true));
        }
        if (!raced) {
            // No notification found the grid loading (on a busy machine its reload can end within the
            // notification): there was no moment to race with.
            disconnect(during);
            QSKIP("no notification found the reload running");
        }
        QVERIFY(QTest::qWaitFor([&] { return !grid->loading() && grid->shownFilter(); }, 20000));
        catalogue.fx.waitIdle();
        QVERIFY(QTest::qWaitFor([&] { return !grid->loading(); }, 20000));

        QCOMPARE(grid->selectedCategoryId(), kAllCategoriesId);
        const ListFilter shown = *grid->shownFilter();
        QCOMPARE(shown.selectedId, kAllCategoriesId);
        QCOMPARE(shown.search, search ? QStringLiteral("a") : QString());
        QCOMPARE(shown.sort, search ? QStringLiteral("newest") : QStringLiteral("az"));
        QVERIFY(grid->itemCount() > 0);
        if (!removeCategory)
            QVERIFY(!titles(*grid).join(u',').contains(QStringLiteral("Zeta")));
    }

    // A further page asked for inside the search delay pages the list on screen, with its own filter; the
    // new text replaces the list when the delay ends.
    void loadMoreInsideTheSearchDelayPagesTheListShown()
    {
        Catalogue catalogue;
        auto grid = catalogue.shown<MovieGridController>();
        grid->setSearchDelayMs(60'000);
        QCOMPARE(grid->itemCount(), 120);
        grid->setSearchText(QStringLiteral("Drama"));
        QVERIFY(grid->searchPending());
        QVERIFY(nextPage(*grid, [&] { grid->loadMore(); }));
        QCOMPARE(grid->itemCount(), 139);
        QVERIFY(!grid->hasMore());
        QCOMPARE(grid->shownFilter()->search, QString());

        waitForTask(grid->reloadFirstPage());
        QCOMPARE(titles(*grid), (QStringList{"Drama E", "Drama D", "Drama C", "Drama B", "Drama A"}));
    }

    // A grid closed while its page is being read: the answer is dropped without touching it.
    void closedWhileAPageIsReadDropsTheAnswer()
    {
        Catalogue catalogue;
        auto grid = catalogue.shown<MovieGridController>();
        grid->loadMore();
        grid->changeSort(QStringLiteral("az"));
        grid.reset();
        // Queued after both reads: once it answers, theirs have been delivered.
        QCOMPARE(waitForTask([](AppDatabase *db, QString id) -> QCoro::Task<CatalogCounts> {
                     co_return co_await db->getCatalogCounts(id);
                 }(catalogue.fx.db.get(), catalogue.source.id))
                     .movies,
                 139);
    }

    void seriesNewestWithoutTimesByName()
    {
        Catalogue catalogue;
        auto grid = catalogue.shown<SeriesGridController>();
        QCOMPARE(grid->kindName(), QStringLiteral("series"));
        QCOMPARE(grid->sortKey(), QStringLiteral("newest"));
        QCOMPARE(titles(*grid), (QStringList{"Alpha", "Bravo", "Charlie", "Delta"}));
        QVERIFY(!grid->hasMore());
    }

    // A card opens its detail page with the record as a row map.
    void openPushesTheDetailPage_data()
    {
        QTest::addColumn<bool>("series");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("idKey");
        QTest::newRow("movie") << false << "Details/MovieDetailScreen"
                               << "stream_id";
        QTest::newRow("series") << true << "Details/SeriesDetailScreen"
                                << "series_id";
    }
    void openPushesTheDetailPage()
    {
        QFETCH(bool, series);
        QFETCH(QString, page);
        QFETCH(QString, idKey);
        Catalogue catalogue;
        std::unique_ptr<PosterGridController> grid;
        if (series)
            grid = catalogue.shown<SeriesGridController>();
        else
            grid = catalogue.shown<MovieGridController>();
        QSignalSpy pushed(Navigator::instance(), &Navigator::pushRequested);
        grid->open(1);
        grid->open(999); // no such card: nothing
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed.at(0).at(0).toString(), Navigator::pageUrl(page));
        const QVariantMap item = pushed.at(0).at(1).toMap().value(QStringLiteral("item")).toMap();
        const auto &rows = grid->rows();
        QCOMPARE(item.value(idKey).toString(), rows.data(rows.index(1), PosterRoles::ItemId).toString());
        QCOMPARE(item.value(QStringLiteral("name")).toString(),
                 rows.data(rows.index(1), PosterRoles::Title).toString());
        QCOMPARE(item.value(QStringLiteral("source_id")).toString(), catalogue.source.id);
        Navigator::instance()->closeAll();
    }
};

QTEST_MAIN(TstPosterGridController)
#include "tst_poster_grid_controller.moc"
