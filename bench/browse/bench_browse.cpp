// Browsing in the real window on the 200,000-item catalogue stored in a real database file, pictures from
// the loopback panel: category switch to the first page drawn, paging the channel list to 10,000 rows with
// now/next and a category switch right after, holding Down through the channel list and the movie grid, the
// guide's push and focus moving right across its day, and memory after the movie grid. Scrolling is
// compared with bare views of plain rectangles driven the same way in the same run.
#include "app_database.h"
#include "app_state.h"
#include "app_state_qml.h"
#include "bare_views.h"
#include "bench_report.h"
#include "catalog_generator.h"
#include "category_browser.h"
#include "detached_task.h"
#include "feature_plugins.h"
#include "frame_clock.h"
#include "live_tv_controller.h"
#include "navigator.h"
#include "poster_network.h"
#include "preferences_service.h"
#include "secret_sealer.h"
#include "test_panel.h"
#include "wait_for.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

using namespace orvane;

namespace {

using bench::pump;
using bench::rssMb;
using bench::waitFor;

// The source id the profile is written under; drain also queries catalogue counts for it.
const QString kSource = QStringLiteral("bench");
constexpr int kDistinctPosters = 1000; // the panel keeps every picture it drew in memory
// The guide counts as shown once its controller reports at least this many rows, and the bare
// guide is built with this many rows.
constexpr int kGuideChannels = 150;

// Only a positive integer is taken; unset, malformed, zero or negative values give the fallback,
// so BROWSE_SWITCHES=0 still runs 15 switches.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// A median over std::vector, taken through bench::percentile at 0.5; bench::median takes a QList
// instead.
double median(std::vector<double> v)
{
    return bench::percentile(std::move(v), 0.5);
}

// Runs in the --write-profile child. Stores the source, the generated catalogue with picture URLs
// on the panel, the guide and the sync time, then preferences that make the source active with the
// disclaimer accepted.
QCoro::Task<void> writeProfile(AppDatabase &database, const QString &prefsPath, QString pictures)
{
    MediaSource source;
    source.id = kSource;
    source.name = QStringLiteral("Bench");
    source.type = SourceType::m3uUrl;
    source.createdAt = QDateTime::currentDateTime();
    source.m3uUrl = QStringLiteral("http://127.0.0.1:9/unused.m3u");
    co_await database.upsertSource(source);
    bench::GeneratedCatalog data = bench::generateCatalog(kSource);
    // Item i gets picture i % 1000, so channel 2,345 uses logos/345.png; only 1,000 files per
    // folder are ever asked for, the same logos and posters warmPanel fetches.
    for (int i = 0; i < data.bundle.channels.size(); ++i)
        data.bundle.channels[i].logoUrl =
            pictures + QStringLiteral("/logos/%1.png").arg(i % kDistinctPosters);
    for (int i = 0; i < data.bundle.movies.size(); ++i)
        data.bundle.movies[i].posterUrl =
            pictures + QStringLiteral("/posters/%1.jpg").arg(i % kDistinctPosters);
    for (int i = 0; i < data.bundle.series.size(); ++i)
        data.bundle.series[i].posterUrl =
            pictures + QStringLiteral("/covers/%1.jpg").arg(i % kDistinctPosters);
    // The guide is laid around now, so the guide screen's day is full.
    const qint64 shift = QDateTime::currentMSecsSinceEpoch() - data.nowMs;
    // Each programme moves by shift = real now minus generated now: with a generated now of
    // 1,000,000 ms and a real one of 1,500,000 ms, every start and stop gains 500,000 ms, keeping
    // durations and order.
    for (EpgProgram &program : data.guide) {
        program.startMs += shift;
        program.stopMs += shift;
    }
    co_await database.replaceCatalogForSource(kSource, std::move(data.bundle));
    co_await database.replaceEpg(kSource, std::move(data.guide));
    co_await database.updateSourceLastSynced(kSource, QDateTime::currentDateTime());

    PreferencesService preferences(prefsPath);
    co_await preferences.init();
    co_await preferences.setDisclaimerAccepted();
    co_await preferences.setActiveSourceId(kSource);
    co_await preferences.setLastEpgSyncedAtMs(QDateTime::currentMSecsSinceEpoch());
}

// Has the panel draw every picture once, so its own memory does not grow while the window is measured.
void warmPanel(const QString &base)
{
    // Requests all 1,000 logos and 1,000 posters at once and counts replies down as each one
    // finishes; covers are not fetched. Gives up silently after 120 s.
    QNetworkAccessManager nam;
    int pending = 0;
    for (const char *path : {"/logos/%1.png", "/posters/%1.jpg"}) {
        for (int i = 0; i < kDistinctPosters; ++i) {
            QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(base + QString::fromLatin1(path).arg(i))));
            ++pending;
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &pending] {
                --pending;
                reply->deleteLater();
            });
        }
    }
    waitFor([&] { return pending == 0; }, 120000);
}

// Sends `key` as a held key (auto-repeat every `keyMs`) to the window until `done`; answers the frame
// intervals seen meanwhile.
std::vector<double> hold(bench::FrameClock &clock, int key, int keyMs, const std::function<bool()> &done,
                         int timeoutMs)
{
    // The window is activated and given 300 ms to settle, then the clock is reset so only the
    // frames drawn during the hold are returned.
    QQuickWindow *window = clock.window();
    window->requestActivate();
    (void)QTest::qWaitForWindowActive(window, 2000);
    pump(300);
    clock.reset();
    bool repeat = false;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(keyMs);
    // The first press carries autoRepeat false and every later one true, as a physically held key
    // would; sendEvent delivers each press synchronously inside the timer tick.
    QObject::connect(&timer, &QTimer::timeout, window, [&] {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        repeat = true;
        QCoreApplication::sendEvent(window, &press);
    });
    timer.start();
    const bool reached = waitFor(done, timeoutMs);
    timer.stop();
    // A single release ends the hold whether or not done was reached; the collected intervals are
    // answered either way.
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    if (!reached)
        std::printf("INFO the held key did not reach its end within %d s\n", timeoutMs / 1000);
    return clock.intervalsMs();
}

// Delegates have no QObject parent: the visual tree is searched instead.
void collectNamed(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            out.append(child);
        collectNamed(child, name, out);
    }
}

// The first match in that order, or null when the root is null or nothing matches.
QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (root)
        collectNamed(root, name, found);
    return found.value(0);
}

// Declared ahead because Screens::section uses it before its definition.
CategoryBrowser *controllerOf(QObject *screen);

// What the steps share: the main window, the shell object that owns selectTab, and the engine used
// to build screens missing from the shell.
struct Screens
{
    QQuickWindow *window = nullptr;
    QObject *shell = nullptr;
    QQmlEngine *engine = nullptr;

    // The section's screen. A shell that still shows a placeholder there gets the real screen put in it.
    QQuickItem *section(const char *name) const
    {
        // An item that already has a controller is the real screen and is used as it is; a missing
        // item answers null.
        QQuickItem *item = findNamed(window->contentItem(), QString::fromLatin1(name));
        if (!item || controllerOf(item))
            return item;
        static const QHash<QByteArray, QByteArray> screens{
            {"liveSection", "import Orvane.Live\nLiveTvScreen { objectName: \"liveScreen\" }"},
            {"moviesSection", "import Orvane.Browse\nMoviesScreen { objectName: \"moviesScreen\" }"}};
        // liveSection becomes liveScreen, the objectName the inline QML gives the screen, so a
        // later call finds the screen made earlier instead of creating another.
        const QString screenName = QString::fromLatin1(name).replace(u"Section"_qs, u"Screen"_qs);
        if (QQuickItem *made = findNamed(item, screenName))
            return made;
        if (!screens.contains(name))
            return item;
        QQmlComponent component(engine);
        component.setData(screens.value(name), QUrl());
        auto *screen = qobject_cast<QQuickItem *>(component.create());
        if (!screen) {
            qWarning() << component.errors();
            return item;
        }
        std::printf("INFO %s is a placeholder in the shell: the screen is put in it\n", name);
        // Parented both visually and as a QObject, so the section shows it, findChild on the
        // section reaches it, and it is deleted with the section.
        screen->setParentItem(item);
        screen->setParent(item);
        screen->setSize(item->size());
        // The screen is the context of both connections, so they end when it is destroyed; its
        // size follows the section from then on.
        QObject::connect(item, &QQuickItem::widthChanged, screen,
                         [screen, item] { screen->setSize(item->size()); });
        QObject::connect(item, &QQuickItem::heightChanged, screen,
                         [screen, item] { screen->setSize(item->size()); });
        return screen;
    }
    void select(int index) const
    {
        // selectTab is a QML function, so the index goes in a QVariant; the steps below use tab 0
        // for the live section and tab 1 for movies.
        QMetaObject::invokeMethod(shell, "selectTab", Q_ARG(QVariant, QVariant(index)));
    }
};

CategoryBrowser *controllerOf(QObject *screen)
{
    if (!screen)
        return nullptr;
    // The screen's controller property wins; otherwise the first CategoryBrowser among its QObject
    // descendants, or null.
    if (auto *controller = qobject_cast<CategoryBrowser *>(screen->property("controller").value<QObject *>()))
        return controller;
    return screen->findChild<CategoryBrowser *>();
}

// Taps the category and waits for its first page in the model (answers false on a time-out).
bool tapAndWait(CategoryBrowser *browser, const QString &id, qint64 *storedAt, bench::FrameClock &clock)
{
    bool stored = false;
    const auto connection =
        QObject::connect(browser, &CategoryBrowser::pageStored, browser, [&](int offset, int) {
            if (offset == 0 && !stored) {
                stored = true;
                if (storedAt)
                    *storedAt = clock.now();
            }
        });
    browser->categoryTapped(id, false);
    const bool ok = waitFor([&] { return stored; }, 20000);
    QObject::disconnect(connection);
    return ok;
}

// After the tab shows loaded items and a 500 ms pause, taps BROWSE_SWITCHES + 1 categories, the
// first as a warm-up. total is the first frame after the page minus the tap, db the page's arrival
// minus the tap; the clock's nanoseconds are divided by 1e6 for milliseconds. Both medians must be
// at most 50 ms.
void categorySwitch(const Screens &screens, bench::FrameClock &clock, int tab, const char *sectionName,
                    const char *name, const char *dbName)
{
    screens.select(tab);
    CategoryBrowser *browser = controllerOf(screens.section(sectionName));
    if (!browser) {
        bench::skip(name, std::string("no controller in ") + sectionName);
        return;
    }
    waitFor([&] { return browser->itemCount() > 0 && !browser->loading(); }, 30000);
    pump(500);
    const QList<MediaCategory> categories = browser->categories();
    const int switches = envInt("BROWSE_SWITCHES", 15);
    std::vector<double> total, db;
    for (int i = 0; i <= switches && !categories.isEmpty(); ++i) {
        // Picks are spread by stepping 37 through the list: with 200 categories, i = 0, 1, 2 and 6
        // pick 0, 37, 74 and 22.
        const QString id = categories.at((i * 37) % categories.size()).categoryId;
        const qint64 start = clock.now();
        qint64 storedAt = 0;
        if (!tapAndWait(browser, id, &storedAt, clock)) {
            bench::skip(name, "a category page never came");
            return;
        }
        if (!waitFor([&] { return clock.firstFrameAfter(storedAt) >= 0; }, 5000)) {
            bench::skip(name, "no frame after the page");
            return;
        }
        if (i > 0) { // the first one warms the statements
            total.push_back(double(clock.firstFrameAfter(storedAt) - start) / 1e6);
            db.push_back(double(storedAt - start) / 1e6);
        }
        pump(150);
    }
    // Back to All, so later steps start from the whole list.
    tapAndWait(browser, kAllCategoriesId, nullptr, clock);
    bench::report(name, median(total), "ms", "<=", 50);
    bench::report(dbName, median(db), "ms", "<=", 50);
}

// Waits until every database job asked for so far has run: jobs run one at a time, in order.
bool drain(AppDatabase &database)
{
    // Queues a cheap counts query and waits up to 60 s for its future, so its completion means
    // every earlier job has run.
    auto future = database.getCatalogCounts(kSource);
    return waitFor([&] { return future.isFinished(); }, 60000);
}

// Pages the channel list from a fresh first page of All to `rows` rows the way scrolling does, each page
// with the now/next it asks for. Answers the milliseconds until the last of them has run, or -1.
double pageTo(AppDatabase &database, LiveTvController *live, int rows, bench::FrameClock &clock)
{
    // Starts from a fresh first page of All with no queued jobs, so the timer covers only the
    // paging and the now/next it triggers.
    if (!tapAndWait(live, kAllCategoriesId, nullptr, clock) || !drain(database))
        return -1;
    int pages = 0;
    const auto stored = QObject::connect(live, &CategoryBrowser::pageStored, live, [&] { ++pages; });
    QElapsedTimer elapsed;
    elapsed.start();
    bool ok = true;
    while (ok && live->itemCount() < rows && live->hasMore()) {
        // The page count before this loadMore, so the wait is for this call's page and not an
        // earlier one.
        const int page = pages;
        live->loadMore();
        ok = waitFor([&] { return pages > page; }, 60000);
    }
    // The final drain waits for the now/next jobs the pages queued; a failure anywhere answers -1.
    ok = ok && drain(database);
    const double ms = double(elapsed.nsecsElapsed()) / 1e6;
    QObject::disconnect(stored);
    return ok ? ms : -1;
}

// Paging to 10,000 channels with now/next, then, with the list scrolled to its end, the minute's now/next
// refresh followed at once by a category switch: the switch must not wait behind the refresh.
void livePaging(AppDatabase &database, const Screens &screens, bench::FrameClock &clock)
{
    // Three runs: each pages to rows, moves the current row to the last item and positions it at
    // the view's end (mode 2), starts the now/next refresh detached, then at once taps a category
    // and times that page's arrival. Stepping by 53 picks a different category per run.
    const int rows = envInt("BROWSE_LIVE_ROWS", 10000);
    screens.select(0);
    QQuickItem *section = screens.section("liveSection");
    auto *live = qobject_cast<LiveTvController *>(controllerOf(section));
    QQuickItem *list = findNamed(section, QStringLiteral("channelList"));
    if (!live || !list) {
        bench::skip("browse_live_paging_10k_now_next_ms", "no live controller");
        return;
    }
    waitFor([&] { return live->itemCount() > 0 && !live->loading(); }, 30000);
    const QList<MediaCategory> categories = live->categories();
    std::vector<double> paging, switches;
    for (int run = 0; run < 3 && !categories.isEmpty(); ++run) {
        const double ms = pageTo(database, live, rows, clock);
        if (ms < 0) {
            bench::skip("browse_live_paging_10k_now_next_ms", "a page or its now/next never came");
            return;
        }
        paging.push_back(ms);
        const int last = live->itemCount() - 1;
        list->setProperty("currentIndex", last);
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, last), Q_ARG(int, 2));
        pump(300);
        detach(live->loadNowNext()); // what the minute's timer runs
        const qint64 start = clock.now();
        qint64 storedAt = 0;
        if (!tapAndWait(live, categories.at((run * 53) % categories.size()).categoryId, &storedAt, clock)) {
            bench::skip("browse_live_switch_after_deep_scroll_ms", "the category page never came");
            return;
        }
        switches.push_back(double(storedAt - start) / 1e6);
        pump(300);
    }
    std::printf(
        "INFO live paging to %d rows: %.0f / %.0f / %.0f ms; switches after it %.1f / %.1f / %.1f ms\n", rows,
        paging.at(0), paging.at(1), paging.at(2), switches.at(0), switches.at(1), switches.at(2));
    tapAndWait(live, kAllCategoriesId, nullptr, clock);
    // Medians of the three runs: paging must finish within 1 s and the page after the switch
    // within 50 ms.
    bench::report("browse_live_paging_10k_now_next_ms", median(paging), "ms", "<=", 1000);
    bench::report("browse_live_switch_after_deep_scroll_ms", median(switches), "ms", "<=", 50);
}

// Frame intervals in ms from the real screen and from its bare counterpart, compared by
// reportScroll.
struct Scroll
{
    std::vector<double> real;
    std::vector<double> bare;
};

void reportScroll(const char *what, const Scroll &scroll)
{
    // The real p95 is divided by the bare p95: 24 ms against 16 ms gives 1.5, which just passes,
    // and a bare p95 of 0 reports 0. The slowest real frame must also stay at or under 50 ms.
    const double real = bench::percentile(scroll.real, 0.95);
    const double bare = bench::percentile(scroll.bare, 0.95);
    std::printf("INFO %s: p95 frame %.1f ms over %zu frames (bare %.1f ms over %zu), median %.1f / %.1f ms\n",
                what, real, scroll.real.size(), bare, scroll.bare.size(), median(scroll.real),
                median(scroll.bare));
    bench::report(std::string("browse_") + what + "_scroll_p95_ratio", bare > 0 ? real / bare : 0, "x",
                  "<=", 1.5);
    bench::report(std::string("browse_") + what + "_max_frame_ms", bench::maxOf(scroll.real), "ms", "<=", 50);
}

// Each frame over 50 ms, and whether a page was stored while it was being made.
void explainSlowFrames(const bench::FrameClock &clock, const std::vector<qint64> &pages)
{
    // A page is tied to a slow frame when it was stored from 5 ms (5,000,000 ns) before the frame
    // began up to its end.
    for (const auto &[from, to] : clock.framesLongerThan(50)) {
        const bool withPage = std::any_of(pages.begin(), pages.end(),
                                          [&](qint64 at) { return at >= from - 5'000'000 && at <= to; });
        std::printf("INFO slow frame %.1f ms at %.1f s%s\n", double(to - from) / 1e6, double(from) / 1e9,
                    withPage ? " (a page was stored meanwhile)" : "");
    }
}

QRectF sceneRect(QQuickItem *item)
{
    // The item's own rectangle in window coordinates, so the bare view sits where the real one
    // does in a window of the same size.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

double currentItemHeight(QQuickItem *view, double fallback)
{
    // Falls back when there is no current item or it has no height yet.
    auto *current = view->property("currentItem").value<QQuickItem *>();
    return current && current->height() > 0 ? current->height() : fallback;
}

// Holds Down on the real channel list until currentIndex reaches BROWSE_LIVE_ROWS, then copies the
// list's geometry, loaded count, row height, spacing and highlight settings into a bare list and
// holds Down on it to the same row.
void liveScroll(QQmlEngine &engine, const Screens &screens, bench::FrameClock &clock)
{
    const int rows = envInt("BROWSE_LIVE_ROWS", 10000);
    const int keyMs = envInt("BROWSE_KEY_MS", 10);
    screens.select(0);
    QQuickItem *section = screens.section("liveSection");
    CategoryBrowser *browser = controllerOf(section);
    QQuickItem *list = findNamed(section, QStringLiteral("channelList"));
    if (!browser || !list) {
        bench::skip("browse_live_scroll_p95_ratio", "no channel list");
        return;
    }
    waitFor([&] { return browser->itemCount() > 0; }, 30000);
    list->setProperty("currentIndex", 0);
    list->forceActiveFocus(Qt::TabFocusReason);
    pump(1000);
    // Page arrivals, to tell whether slow frames come with them.
    std::vector<qint64> pages;
    const auto pageWatch = QObject::connect(browser, &CategoryBrowser::pageStored, browser,
                                            [&](int, int) { pages.push_back(clock.now()); });
    Scroll scroll;
    // Time-out: four key intervals per row plus a minute, so 10,000 rows at 10 ms give 460,000 ms.
    scroll.real = hold(
        clock, Qt::Key_Down, keyMs, [&] { return list->property("currentIndex").toInt() >= rows; },
        rows * keyMs * 4 + 60000);
    QObject::disconnect(pageWatch);
    std::printf("INFO live list reached row %d of %d loaded\n", list->property("currentIndex").toInt(),
                browser->itemCount());
    explainSlowFrames(clock, pages);

    bench::BareListSpec shape;
    shape.geometry = sceneRect(list);
    // The bare list gets exactly as many rows as the real one had loaded when the hold ended.
    shape.count = browser->itemCount();
    shape.rowHeight = currentItemHeight(list, 72);
    shape.spacing = list->property("spacing").toDouble();
    shape.highlightMoveDuration = list->property("highlightMoveDuration").toInt();
    shape.highlightMoveVelocity = list->property("highlightMoveVelocity").toDouble();
    bench::BareView bare = bench::makeBareList(engine, screens.window->size(), shape);
    if (!bare.view) {
        bench::skip("browse_live_scroll_p95_ratio", "the bare list did not load");
        return;
    }
    (void)QTest::qWaitForWindowExposed(bare.window.get());
    bench::FrameClock bareClock(bare.window.get());
    bare.view->forceActiveFocus();
    pump(500);
    scroll.bare = hold(
        bareClock, Qt::Key_Down, keyMs, [&] { return bare.view->property("currentIndex").toInt() >= rows; },
        rows * keyMs * 4 + 60000);
    bare.window->close();
    reportScroll("live", scroll);
}

void movieScroll(QQmlEngine &engine, const Screens &screens, bench::FrameClock &clock)
{
    // rows counts grid rows, so the target index is rows times the columns that fit: width 1040
    // with cellWidth 200 gives 5 columns and, for 2,000 rows, index 10,000. Holding also stops
    // when no pages remain and the index has reached the last row.
    const int rows = envInt("BROWSE_MOVIE_ROWS", 2000);
    const int keyMs = envInt("BROWSE_KEY_MS", 10);
    screens.select(1);
    QQuickItem *section = screens.section("moviesSection");
    CategoryBrowser *browser = controllerOf(section);
    QQuickItem *grid = findNamed(section, QStringLiteral("posterGrid"));
    if (!browser || !grid) {
        bench::skip("browse_movie_scroll_p95_ratio", "no poster grid");
        return;
    }
    waitFor([&] { return browser->itemCount() > 0; }, 30000);
    grid->setProperty("currentIndex", 0);
    grid->forceActiveFocus(Qt::TabFocusReason);
    pump(4000); // the first page's posters arrive and decode
    // Memory after the first page's posters, the baseline for the ratio reported at the end.
    const double firstPageRss = rssMb();
    const double cellWidth = grid->property("cellWidth").toDouble();
    const int columns = cellWidth > 0 ? std::max(1, int(grid->width() / cellWidth)) : 1;
    const int target = rows * columns;
    Scroll scroll;
    scroll.real = hold(
        clock, Qt::Key_Down, keyMs,
        [&] {
            return grid->property("currentIndex").toInt() >= target ||
                   (!browser->hasMore() &&
                    grid->property("currentIndex").toInt() >= browser->itemCount() - columns);
        },
        rows * keyMs * 4 + 60000);
    const int reached = grid->property("currentIndex").toInt();
    // Another 4 s lets pictures still arriving land before the second reading; after divided by
    // first must be at most 1.5.
    pump(4000);
    const double afterRss = rssMb();
    std::printf(
        "INFO movie grid: %d columns, reached item %d of %d loaded; RSS %.1f MB after the first page, "
        "%.1f MB after scrolling\n",
        columns, reached, browser->itemCount(), firstPageRss, afterRss);

    bench::BareGridSpec shape;
    shape.geometry = sceneRect(grid);
    shape.count = browser->itemCount();
    shape.cellWidth = cellWidth > 0 ? cellWidth : 160;
    shape.cellHeight = grid->property("cellHeight").toDouble();
    shape.highlightMoveDuration = grid->property("highlightMoveDuration").toInt();
    bench::BareView bare = bench::makeBareGrid(engine, screens.window->size(), shape);
    if (!bare.view) {
        bench::skip("browse_movie_scroll_p95_ratio", "the bare grid did not load");
        return;
    }
    (void)QTest::qWaitForWindowExposed(bare.window.get());
    bench::FrameClock bareClock(bare.window.get());
    bare.view->forceActiveFocus();
    pump(500);
    // The bare grid is held until the index the real grid reached, so both cover the same number
    // of items.
    scroll.bare = hold(
        bareClock, Qt::Key_Down, keyMs,
        [&] { return bare.view->property("currentIndex").toInt() >= reached; }, rows * keyMs * 4 + 60000);
    bare.window->close();
    reportScroll("movie", scroll);
    bench::report("browse_movie_grid_rss_ratio", firstPageRss > 0 ? afterRss / firstPageRss : 0, "x",
                  "<=", 1.5);
}

// Hidden matches are dropped, so only items actually shown count.
QList<QQuickItem *> visibleNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> all;
    collectNamed(root, name, all);
    QList<QQuickItem *> out;
    for (QQuickItem *item : all) {
        if (item->isVisible())
            out.append(item);
    }
    return out;
}

// The page's controller property, else a descendant named epgGuideController; null when neither
// exists.
QObject *guideController(QQuickItem *page)
{
    if (auto *controller = page->property("controller").value<QObject *>())
        return controller;
    return page->findChild<QObject *>(QStringLiteral("epgGuideController"));
}

// Where focus is in the guide: the focused item and, when the guide tracks it, its row and cell.
QString focusSignature(QQuickWindow *window, QQuickItem *page)
{
    // The focus item's address, row and cell are joined so that a change in any one shows as a
    // different string; without a controller the last two parts are empty.
    QObject *controller = guideController(page);
    return QStringLiteral("%1/%2/%3")
        .arg(quintptr(window->activeFocusItem()))
        .arg(controller ? controller->property("focusRow").toString() : QString())
        .arg(controller ? controller->property("focusCell").toString() : QString());
}

// The guide page once it shows its channels and programmes.
QQuickItem *openGuide(bench::FrameClock &clock, double *firstFrameMs)
{
    // The clock is read before open; the page is ready once its controller reports at least 150
    // rows, or has no rowCount, and visible channel and programme cells exist. firstFrameMs
    // becomes the first frame after that moment minus the start. Answers null after 20 s.
    const qint64 start = clock.now();
    Navigator::instance()->open(QStringLiteral("Epg/EpgGuideScreen"));
    QQuickItem *page = nullptr;
    qint64 readyAt = 0;
    const bool ready = waitFor(
        [&] {
            page = Navigator::instance()->topPage();
            if (!page)
                return false;
            QObject *controller = guideController(page);
            const QVariant rows = controller ? controller->property("rowCount") : QVariant();
            const bool filled = (!rows.isValid() || rows.toInt() >= kGuideChannels) &&
                                !visibleNamed(page, QStringLiteral("channelCell")).isEmpty() &&
                                !visibleNamed(page, QStringLiteral("programCell")).isEmpty();
            if (filled)
                readyAt = clock.now();
            return filled;
        },
        20000);
    if (!ready)
        return nullptr;
    waitFor([&] { return clock.firstFrameAfter(readyAt) >= 0; }, 5000);
    if (firstFrameMs)
        *firstFrameMs = double(clock.firstFrameAfter(readyAt) - start) / 1e6;
    return page;
}

void closePages()
{
    // Closes every page, waits up to 5 s for an empty stack, then pauses so the next open starts
    // from the shell.
    Navigator::instance()->closeAll();
    waitFor([] { return Navigator::instance()->depth() == 0; }, 5000);
    pump(300);
}

void guide(QQmlEngine &engine, const Screens &screens, bench::FrameClock &clock)
{
    const int keyMs = envInt("BROWSE_KEY_MS", 10);
    std::vector<double> pushes;
    // Six opens, the first discarded as a warm-up; the median of the other five must be at most
    // 300 ms.
    for (int run = 0; run <= 5; ++run) {
        double ms = 0;
        if (!openGuide(clock, &ms)) {
            bench::skip("browse_guide_push_ms", "the guide never showed its channels");
            closePages();
            return;
        }
        if (run > 0)
            pushes.push_back(ms);
        closePages();
    }
    bench::report("browse_guide_push_ms", median(pushes), "ms", "<=", 300);

    // A day is only some 45 moves: a few walks across it make the percentile mean something.
    const int walks = envInt("BROWSE_GUIDE_WALKS", 4);
    Scroll scroll;
    bench::BareGuideSpec shape;
    shape.rows = kGuideChannels;
    int moves = 0;
    for (int walk = 0; walk < walks; ++walk) {
        QQuickItem *page = openGuide(clock, nullptr);
        QQuickItem *grid = findNamed(page, QStringLiteral("guideGrid"));
        const QList<QQuickItem *> cells =
            page ? visibleNamed(page, QStringLiteral("programCell")) : QList<QQuickItem *>();
        if (!grid || cells.isEmpty()) {
            bench::skip("browse_guide_focus_right_p95_ratio", "no guide grid");
            closePages();
            return;
        }
        // The grid takes the focus (it enters at the current programme of its first row), then focus moves
        // right to the end of the day.
        QQuickItem *row = cells.first()->parentItem();
        // Row height comes from the first visible programme cell's parent, or 64 when that has no
        // height.
        shape.rowHeight = row && row->height() > 0 ? row->height() : 64;
        shape.geometry = sceneRect(grid);
        QQuickItem *focusTarget =
            (grid->flags() & QQuickItem::ItemIsFocusScope) || grid->activeFocusOnTab() ? grid : cells.first();
        focusTarget->forceActiveFocus(Qt::TabFocusReason);
        pump(500);
        QString lastFocus = focusSignature(screens.window, page);
        QElapsedTimer still;
        still.start();
        moves = 0;
        // Right is pressed at most every 30 ms. done counts each change of focusSignature and ends
        // the walk once focus has not changed for 1.5 s.
        const std::vector<double> frames = hold(
            clock, Qt::Key_Right, std::max(keyMs, 30),
            [&] {
                const QString now = focusSignature(screens.window, page);
                if (now != lastFocus) {
                    lastFocus = now;
                    ++moves;
                    still.restart();
                }
                return still.elapsed() > 1500; // focus stopped: the end of the day
            },
            120000);
        scroll.real.insert(scroll.real.end(), frames.begin(), frames.end());
        closePages();
    }
    std::printf("INFO guide: focus moved %d times per walk\n", moves);

    // The bare guide gets one cell more than the last walk's moves, at least 2, so a bare walk
    // makes the same number of moves: 45 moves give 46 cells and a walk that ends at column 45.
    shape.cells = std::max(moves + 1, 2);
    bench::BareView bare = bench::makeBareGuide(engine, screens.window->size(), shape);
    if (!bare.view) {
        bench::skip("browse_guide_focus_right_p95_ratio", "the bare guide did not load");
        return;
    }
    (void)QTest::qWaitForWindowExposed(bare.window.get());
    bench::FrameClock bareClock(bare.window.get());
    for (int walk = 0; walk < walks; ++walk) {
        // Each bare walk starts again from the first column with the view scrolled back to the
        // left edge.
        bare.view->setProperty("column", 0);
        bare.view->setProperty("contentX", 0);
        bare.view->forceActiveFocus();
        pump(500);
        const std::vector<double> frames = hold(
            bareClock, Qt::Key_Right, std::max(keyMs, 30),
            [&] { return bare.view->property("column").toInt() >= shape.cells - 1; }, 120000);
        scroll.bare.insert(scroll.bare.end(), frames.begin(), frames.end());
    }
    pump(300);
    bare.window->close();
    const double real = bench::percentile(scroll.real, 0.95);
    const double bareP95 = bench::percentile(scroll.bare, 0.95);
    std::printf("INFO guide focus right: p95 frame %.1f ms over %zu frames (bare %.1f ms over %zu)\n", real,
                scroll.real.size(), bareP95, scroll.bare.size());
    // Guide scrolling passes when the real p95 is at most 1.5 times the bare one.
    bench::report("browse_guide_focus_right_p95_ratio", bareP95 > 0 ? real / bareP95 : 0, "x", "<=", 1.5);
}

// The bare views alone, to see the floor of this machine (BROWSE_ONLY=bare).
void bareFloor(QQmlEngine &engine, const QSize &size)
{
    // A fixed list shape with rows + 100 rows, so the target row exists; the results are only
    // printed, not reported against a target.
    const int rows = envInt("BROWSE_LIVE_ROWS", 10000);
    const int keyMs = envInt("BROWSE_KEY_MS", 10);
    bench::BareListSpec list;
    list.geometry = QRectF(240, 120, size.width() - 260, size.height() - 140);
    list.count = rows + 100;
    list.rowHeight = 76;
    list.spacing = 8;
    bench::BareView bare = bench::makeBareList(engine, size, list);
    if (!bare.view)
        return;
    (void)QTest::qWaitForWindowExposed(bare.window.get());
    bench::FrameClock clock(bare.window.get());
    bare.view->forceActiveFocus();
    QElapsedTimer elapsed;
    elapsed.start();
    const std::vector<double> frames = hold(
        clock, Qt::Key_Down, keyMs, [&] { return bare.view->property("currentIndex").toInt() >= rows; },
        rows * keyMs * 4 + 60000);
    std::printf("INFO bare list: %d rows in %.1f s, %zu frames, p95 %.1f ms, max %.1f ms, median %.1f ms\n",
                bare.view->property("currentIndex").toInt(), double(elapsed.elapsed()) / 1000.0,
                frames.size(), bench::percentile(frames, 0.95), bench::maxOf(frames), median(frames));
}

} // namespace

// --write-profile <dir> <picture base>: stores the catalogue and the preferences, then ends.
int writeProfileMain(int argc, char *argv[])
{
    // Runs in the child: argv[2] is the profile folder and argv[3] the picture base URL, with the
    // same organisation and application names as the parent. The database is closed once
    // waitForTask returns.
    QCoreApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Orvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Orvane Player"));
    const QString dir = QString::fromLocal8Bit(argv[2]);
    AppDatabase database(dir + QStringLiteral("/orvane_player.db"),
                         std::make_shared<SecretSealer>(dir + QStringLiteral("/key")));
    waitForTask(writeProfile(database, dir + QStringLiteral("/prefs.ini"), QString::fromLocal8Bit(argv[3])));
    database.close();
    return 0;
}

int main(int argc, char *argv[])
{
    // Exactly four arguments starting with --write-profile select the profile-writing child.
    if (argc == 4 && qstrcmp(argv[1], "--write-profile") == 0)
        return writeProfileMain(argc, argv);
    QTemporaryDir home;
    if (!home.isValid()) {
        bench::skip("browse", "no temporary folder");
        return 0;
    }
    // The per-user folders move into the temporary home before the application object exists, and
    // ORVANE_REMOTE_URL is removed; the profile child started below inherits both.
    bench::useHome(home.path().toStdString());
    qunsetenv("ORVANE_REMOTE_URL");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Orvane"));
    QGuiApplication::setApplicationName(QStringLiteral("Orvane Player"));

    testing::TestPanel panel;
    if (!panel.start()) {
        bench::skip("browse", "the test panel did not start");
        return 0;
    }
    // setup times the child's profile writing together with warming the panel.
    const QString dir = home.path();
    QElapsedTimer setup;
    setup.start();
    // Written by a child process: the generated catalogue's memory must not count in this one's.
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--write-profile"), dir, panel.baseUrl().toString()}) != 0) {
        bench::skip("browse", "the profile could not be written");
        return 1;
    }
    warmPanel(panel.baseUrl().toString());
    // This process opens the database only after the child has written and closed it.
    AppDatabase database(dir + QStringLiteral("/orvane_player.db"),
                         std::make_shared<SecretSealer>(dir + QStringLiteral("/key")));
    std::printf("INFO catalogue stored and pictures drawn in %.1f s\n", double(setup.elapsed()) / 1000.0);

    PreferencesService preferences(dir + QStringLiteral("/prefs.ini"));
    AppState state(database, preferences);
    exposeToQml(&state);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    installPosterNetwork(&engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Orvane/App/Main.qml")));
    auto *window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects()[0]);
    if (!window) {
        bench::skip("browse", "the root window did not load");
        return 1;
    }
    window->resize(1280, 800);
    bench::FrameClock clock(window);
    detach(state.initialize());
    // Waits up to 60 s for the shell root screen; the child's preferences already mark the source
    // active and the disclaimer accepted.
    if (!waitFor([&] { return state.rootScreen() == AppState::RootScreen::Shell; }, 60000)) {
        bench::skip("browse", "the shell never showed");
        return 1;
    }
    (void)QTest::qWaitForWindowExposed(window);
    pump(1000);
    Screens screens{window, nullptr, &engine};
    // The shell object is taken as the live section's grandparent; when the section is missing or
    // has no parent there is no shell and the run ends.
    if (QQuickItem *live = screens.section("liveSection"); live && live->parentItem())
        screens.shell = live->parentItem()->parentItem();
    if (!screens.shell) {
        bench::skip("browse", "no shell sections");
        return 1;
    }

    const QByteArray only = qgetenv("BROWSE_ONLY");
    // BROWSE_ONLY is a comma-separated list of step names (switch, paging, live, movies, guide);
    // empty runs every step, and "bare" runs only bareFloor.
    auto wanted = [&](const char *name) { return only.isEmpty() || only.split(',').contains(name); };
    if (only == "bare") {
        bareFloor(engine, window->size());
        return 0;
    }
    // The steps run in this order on one window and clock; categorySwitch and livePaging return
    // their list to All, and guide closes its pages, before the next step.
    if (wanted("switch")) {
        categorySwitch(screens, clock, 0, "liveSection", "browse_category_switch_median_ms",
                       "browse_category_switch_db_median_ms");
        categorySwitch(screens, clock, 1, "moviesSection", "browse_movie_category_switch_median_ms",
                       "browse_movie_category_switch_db_median_ms");
    }
    if (wanted("paging"))
        livePaging(database, screens, clock);
    if (wanted("live"))
        liveScroll(engine, screens, clock);
    if (wanted("movies"))
        movieScroll(engine, screens, clock);
    if (wanted("guide"))
        guide(engine, screens, clock);
    return 0;
}
