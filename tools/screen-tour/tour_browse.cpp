/*
 * Walks the live, guide, movies and series screens once a catalogue account is the active
 * playlist. browsing makes that source active, waits for syncing to end, builds a guide for that
 * playlist's channels, lets the test panel serve it and forces a guide sync. The four walks then
 * run in a fixed order. Each walk enters its screen through a sidebar entry, moves focus by keys
 * and takes pictures at full and narrow sizes. It returns the window to 1280x800 before the next
 * walk starts. The arrow keys come from Sides, so a right-to-left run reaches the same items.
 */
#include "tour_steps.h"

#include "app_database.h"
#include "app_state.h"
#include "detached_task.h"
#include "navigator.h"
#include "test_panel.h"

#include <QDateTime>
#include <QQuickItem>
#include <QSet>

namespace orvane::tour {

namespace {

QString s(const char *text)
{
    return QString::fromLatin1(text);
}

QByteArray stamp(qint64 ms)
{
    // UTC time as "yyyyMMddHHmmss +0000", the guide's time format; for example 0 ms gives
    // "19700101000000 +0000".
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(s("yyyyMMddHHmmss")).toLatin1() + " +0000";
}

QByteArray escaped(const QString &text)
{
    // Ids go into an attribute value, so they are HTML-escaped before being written as UTF-8.
    return text.toHtmlEscaped().toUtf8();
}

// A guide around the present for every channel of the active playlist that names a guide id: programmes
// of 30 to 120 minutes from three hours ago to a day ahead.
QByteArray guideForActive(AppState *state)
{
    // With no active source this queries with an empty source id.
    const QString source = state->activeSourceId().value_or(QString());
    QSet<QString> ids;
    // Pages through the live channels until a page comes back shorter than kLivePageSize. A full
    // last page costs one extra, empty query.
    for (int offset = 0;; offset += AppDatabase::kLivePageSize) {
        const QList<ChannelItem> page =
            state->database().getLiveChannels(source, std::nullopt, {}, false, offset).result();
        for (const ChannelItem &c : page) {
            // Ids are trimmed and held in a set, so a guide id shared by several channels still
            // gets only one schedule.
            if (c.epgChannelId && !c.epgChannelId->trimmed().isEmpty())
                ids.insert(c.epgChannelId->trimmed());
        }
        if (page.size() < AppDatabase::kLivePageSize)
            break;
    }
    const char *titles[] = {"Morning Headlines", "World Report",     "Matchday Live",   "The Great Bake",
                            "Wild Planet",       "Evening Magazine", "Late Night Talk", "Classic Cinema",
                            "Kids Club",         "Music Countdown",  "Weather Update",  "Travel Diaries"};
    const qint64 minute = 60 * 1000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    int n = 0;
    for (const QString &id : ids) {
        // n keeps counting across channels, so the starts are staggered. The first channel starts
        // exactly 3 h before now; if the next begins at n=40, it starts 3 h 40 min before now,
        // since 280 % 60 = 40.
        qint64 start = now - 180 * minute - (n * 7 % 60) * minute;
        // Programmes are added until one starts 26 hours after now or later, so the last one can
        // end past that point.
        while (start < now + 26 * 60 * minute) {
            // (n*13 % 4) cycles 0, 1, 2, 3 for n = 0..3, which gives lengths of 30, 60, 90 and 120
            // minutes.
            const qint64 length = (30 + (n * 13 % 4) * 30) * minute;
            // The title and the description draw from the same list, five titles apart.
            xml += "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(start + length) +
                   "\" channel=\"" + escaped(id) + "\"><title>" + titles[n % 12] + "</title><desc>" +
                   titles[(n + 5) % 12] +
                   " with guests, news and the week's best moments.</desc></programme>\n";
            start += length;
            ++n;
        }
    }
    return xml + "</tv>\n";
}

void waitIdle(Tour &tour, AppState *state)
{
    // Waits up to 60 s; a timeout is not reported, and the tour carries on.
    tour.waitFor([state] { return !state->isSyncing() && !state->isSyncingEpg(); }, 60000);
}

bool waitRows(Tour &tour, const QString &view)
{
    return tour.waitFor([&] {
        QObject *item = tour.find(view);
        // A count above zero means the view's model has rows. Callers ignore the result, so an
        // empty list only shows in the pictures.
        return item && item->property("count").toInt() > 0;
    });
}

// Arrow keys towards the content and back towards the sidebar: mirrored in right-to-left languages.
struct Sides
{
    // Defaults for left-to-right layouts.
    int inward = Qt::Key_Right;
    int outward = Qt::Key_Left;
};

void closePage(Tour &tour, const QString &page)
{
    // Goes back through the Navigator instead of a key, then waits up to the default 8 s for the
    // page to disappear.
    Navigator::instance()->back(true);
    tour.waitFor([&] { return tour.find(page) == nullptr; });
}

void live(Tour &tour, Sides side)
{
    // Backtab from the current focus reaches the first sidebar entry.
    tour.activate(s("sidebarNav0"), Qt::Key_Backtab);
    waitRows(tour, s("channelList"));
    tour.focusBy(s("channelList"), side.inward);
    // Two Down presses from the first row move focus to the third.
    tour.key(Qt::Key_Down, 2);
    tour.shot(s("live-focused-row"));
    tour.key(side.inward);
    tour.shot(s("live-favourite-focused"));
    tour.focusBy(s("categoryColumn"), side.outward);
    tour.key(Qt::Key_Down, 3);
    tour.key(Qt::Key_Return);
    tour.pause(400);
    tour.shot(s("live-category"));
    // Each resize includes the settle wait, so the picture right after it shows the new layout.
    tour.resize(700, 800);
    tour.shot(s("live-medium-700"));
    tour.resize(480, 720);
    tour.shot(s("live-narrow-480"));
    // The toggle is activated a second time, so the layout goes back to its earlier state before
    // the row check.
    if (tour.activate(s("categoryToggle"))) {
        tour.pause(200);
        tour.shot(s("live-narrow-480-list"));
        tour.activate(s("categoryToggle"));
    }
    // Deep in the list the focused row stays above the bottom bar.
    tour.focusBy(s("categoryColumn"), Qt::Key_Down);
    tour.focusBy(s("channelList"), side.inward);
    tour.key(Qt::Key_Down, 6);
    tour.shot(s("live-narrow-480-row-above-bar"));
    tour.resize(1280, 800);
}

// Without the guide button nothing is resized and no page is opened, so no page needs closing.
void guide(Tour &tour)
{
    if (!tour.activate(s("guideButton")))
        return;
    tour.waitForItem(s("epgGuide"));
    // Waiting for a programme cell keeps the picture from showing an empty grid.
    tour.waitForItem(s("programCell"));
    tour.pause(600);
    tour.shot(s("guide"));
    tour.focusBy(s("guideGrid"), Qt::Key_Down);
    tour.key(Qt::Key_Right, 3);
    tour.pause(300);
    tour.shot(s("guide-focused-programme"));
    tour.key(Qt::Key_Return);
    // The programme sheet is recognised by its watchChannel item; Escape is pressed only when the
    // sheet appeared.
    if (tour.waitForItem(s("watchChannel"))) {
        tour.pause(300);
        tour.shot(s("guide-programme-sheet"));
        tour.key(Qt::Key_Escape);
    }
    tour.resize(600, 800);
    tour.pause(300);
    tour.shot(s("guide-narrow-600"));
    tour.resize(1280, 800);
    // The size is restored before the page closes, so the next screen starts at full size.
    closePage(tour, s("epgGuide"));
}

void movies(Tour &tour, Sides side)
{
    tour.activate(s("sidebarNav1"), Qt::Key_Backtab);
    waitRows(tour, s("posterGrid"));
    tour.focusBy(s("posterGrid"), side.inward);
    tour.key(side.inward);
    tour.pause(800); // posters arrive from the panel
    tour.shot(s("movies-grid-focused"));
    // The sort button is reached by Up from the grid.
    if (tour.activate(s("sortButton"), Qt::Key_Up)) {
        tour.pause(300);
        tour.shot(s("movies-sort-menu"));
        tour.key(Qt::Key_Escape);
    }
    if (tour.fill(s("searchField"), s("the"))) {
        tour.pause(600);
        tour.shot(s("movies-search"));
        // Filling with an empty string clears the search, so the full grid is back before a poster
        // is opened.
        tour.fill(s("searchField"), QString());
        tour.pause(600);
    }
    tour.focusBy(s("posterGrid"), Qt::Key_Down);
    tour.key(Qt::Key_Return);
    if (tour.waitForItem(s("playButton"))) {
        tour.pause(800);
        tour.shot(s("movie-detail"));
        tour.resize(480, 720);
        tour.shot(s("movie-detail-narrow-480"));
        tour.resize(1280, 800);
        closePage(tour, s("movieDetailScreen"));
    }
    // The narrow grid picture is taken after the detail page is closed.
    tour.resize(480, 720);
    tour.shot(s("movies-narrow-480"));
    tour.resize(1280, 800);
}

void series(Tour &tour, Sides side)
{
    tour.activate(s("sidebarNav2"), Qt::Key_Backtab);
    waitRows(tour, s("posterGrid"));
    tour.focusBy(s("posterGrid"), side.inward);
    tour.pause(800);
    tour.shot(s("series-grid-focused"));
    tour.key(Qt::Key_Return);
    if (tour.waitForItem(s("seasonChips"))) {
        tour.pause(800);
        tour.shot(s("series-detail"));
        tour.focusBy(s("seasonChips"), Qt::Key_Down);
        tour.key(Qt::Key_Down);
        tour.pause(300);
        tour.shot(s("series-detail-episode-focused"));
        closePage(tour, s("seriesDetailScreen"));
    }
}

} // namespace

void browsing(Tour &tour, Context &context)
{
    AppState *state = context.state;
    // The Xtream account (posters, guide ids, movies and series) becomes the active playlist.
    for (const MediaSource &source : state->playlists()) {
        if (source.type == SourceType::xtream)
            detach(state->setActivePlaylist(source.id));
    }
    waitIdle(tour, state);
    // The guide is built only after syncing, because it reads the active playlist's channels from
    // the database.
    context.panel.setGuide(guideForActive(state));
    detach(state->syncEpgForActive(true));
    // Waits up to 2 s for the guide sync to begin, so the idle wait below does not pass before it
    // has started.
    tour.waitFor([state] { return state->isSyncingEpg(); }, 2000);
    waitIdle(tour, state);
    Sides side;
    // Arabic runs right to left, so the two directions swap.
    if (context.language == u"ar")
        std::swap(side.inward, side.outward);
    live(tour, side);
    guide(tour);
    movies(tour, side);
    series(tour, side);
}

} // namespace orvane::tour
