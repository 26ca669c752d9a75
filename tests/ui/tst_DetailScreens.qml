import QtQuick
import QtQuick.Window
import QtTest
import Orvane.App
import Orvane.State
import Orvane.Widgets
import Orvane.L10n

// The movie and series pages by keys in a real window, over the real root, on an Xtream account of the
// loopback panel.
TestCase {
    id: testCase
    name: "DetailScreens"
    when: windowShown
    visible: true
    width: 900
    height: 640

    AppRoot {
        id: root
        anchors.fill: parent
    }
    KeyDriver {
        id: keys
        test: testCase
    }

    function find(name) {
        return findChild(testCase.Window.contentItem, name)
    }
    function page() {
        return find("pages").currentItem
    }
    function inPage(name) {
        return findChild(page(), name)
    }
    function waitForPage(name) {
        tryVerify(() => page() && !find("pages").busy && page().objectName === name, 5000, "page " + name)
        keys.settle()
    }
    function focusName() {
        return keys.describe(keys.focused())
    }
    // The focused control lies inside the window, below the pinned bar when it is in the content.
    function verifyShown(item) {
        const r = item.mapToItem(null, 0, 0, item.width, item.height)
        verify(r.y >= 0 && r.y + r.height <= testCase.height, keys.describe(item) + " outside the window: " + r.y)
    }

    function serveSeasons() {
        Harness.setXtreamAnswer("get_series_info", JSON.stringify({
            episodes: {
                "1": [{ id: "101", episode_num: 1, title: "Opening", container_extension: "mp4" }],
                "2": [{ id: "201", episode_num: 1, title: "Return", container_extension: "mp4" },
                      { id: "202", episode_num: 2, title: "Second", info: { duration: "00:40:00" },
                        container_extension: "mp4" },
                      { id: "203", episode_num: 3, title: "Third", container_extension: "mp4" }]
            }
        }))
    }

    function initTestCase() {
        // The root installs it on its window, which the test case does not have yet when the root completes.
        FocusNavigator.install(testCase.Window.window)
        Harness.initialize()
        AppState.requestAcceptDisclaimer()
        tryCompare(AppState, "rootScreen", AppState.Shell, 5000)
        Harness.serveXtream("user", "pass")
        serveSeasons()
        Harness.addXtreamAccount("user", "pass")
        verify(AppState.movieCount > 0 && AppState.seriesCount > 0)
    }
    function cleanupTestCase() {
        FocusNavigator.install(null)
    }
    function cleanup() {
        Navigator.closeAll()
        tryCompare(Navigator, "depth", 0)
    }

    function test_movie_page_by_keys() {
        const movie = Harness.firstStoredItem("movie")
        verify(movie.stream_id !== undefined)
        Navigator.open("Details/MovieDetailScreen", { item: movie })
        waitForPage("movieDetailScreen")
        const play = inPage("playButton")
        const favorite = inPage("favoriteButton")
        // The page takes its initial focus once it has settled; a loaded machine may need a few turns.
        tryVerify(() => keys.holds(play), 2000, "focus on " + focusName())
        tryCompare(page().controller, "loading", false, 5000)

        const wasFavorite = AppState.isFavorite("movie", movie.stream_id)
        const label = favorite.text
        keys.press(Qt.Key_Right)
        verify(keys.holds(favorite), "focus on " + focusName())
        keys.press(Qt.Key_Return)
        tryVerify(() => AppState.isFavorite("movie", movie.stream_id) !== wasFavorite, 5000)
        tryVerify(() => favorite.text !== label, 2000)
        compare(favorite.favorite, !wasFavorite)

        keys.press(Qt.Key_Escape)
        tryCompare(Navigator, "depth", 0)
    }

    // A synopsis longer than the window: Down from Play reaches it and scrolls it to its end, Up comes
    // back to Play.
    function test_movie_long_synopsis_by_keys() {
        const plot = "Every word of this synopsis matters to somebody. ".repeat(70)
        Harness.setXtreamAnswer("get_vod_info", JSON.stringify({ info: { plot: plot, director: "Someone" } }))
        Navigator.open("Details/MovieDetailScreen", { item: Harness.firstStoredItem("movie") })
        waitForPage("movieDetailScreen")
        tryCompare(page().controller, "loading", false, 5000)
        Harness.setXtreamAnswer("get_vod_info", "{}")
        const synopsis = inPage("synopsis")
        const text = inPage("plotText")
        // Laid out once the detail has arrived.
        tryVerify(() => synopsis.height > testCase.height, 3000, "synopsis of " + synopsis.height + " px")
        keys.settle()
        verify(keys.holds(inPage("playButton")), "focus on " + focusName())
        keys.press(Qt.Key_Down)
        verify(keys.holds(synopsis), "focus on " + focusName())
        const flick = page().flickable
        for (let i = 0; i < 40; ++i) {
            const y = flick.contentY
            keys.press(Qt.Key_Down)
            if (!keys.holds(synopsis) || flick.contentY === y)
                break
        }
        const end = text.mapToItem(null, 0, text.height).y
        verify(end <= testCase.height, "synopsis ends at " + end)
        for (let i = 0; i < 40 && !keys.holds(inPage("playButton")); ++i)
            keys.press(Qt.Key_Up)
        verify(keys.holds(inPage("playButton")), "focus on " + focusName())
        verifyShown(inPage("playButton"))
        keys.press(Qt.Key_Escape)
        tryCompare(Navigator, "depth", 0)
    }

    function test_series_page_by_keys() {
        const series = Harness.firstStoredItem("series")
        verify(series.series_id !== undefined)
        Navigator.open("Details/SeriesDetailScreen", { item: series })
        waitForPage("seriesDetailScreen")
        tryCompare(page().controller, "loading", false, 5000)
        compare(page().controller.selectedSeason, 1)
        verify(keys.holds(inPage("favoriteButton")), "focus on " + focusName())

        // The plot is a reading stop between the heart and the seasons.
        keys.press(Qt.Key_Down)
        verify(keys.holds(inPage("plotStop")), "focus on " + focusName())
        keys.press(Qt.Key_Down)
        verify(keys.holds(inPage("seasonChip1")), "focus on " + focusName())
        keys.press(Qt.Key_Up)
        verify(keys.holds(inPage("plotStop")), "focus on " + focusName())
        keys.press(Qt.Key_Down)
        keys.press(Qt.Key_Right)
        const second = inPage("seasonChip2")
        verify(keys.holds(second), "focus on " + focusName())
        keys.press(Qt.Key_Return)
        compare(page().controller.selectedSeason, 2)
        tryVerify(() => inPage("episodeRow2") !== null)

        keys.press(Qt.Key_Down)
        verify(keys.holds(inPage("episodeRow0")), "focus on " + focusName())
        keys.press(Qt.Key_Down)
        keys.press(Qt.Key_Down)
        const third = inPage("episodeRow2")
        verify(keys.holds(third), "focus on " + focusName())
        verifyShown(third)

        keys.press(Qt.Key_Return)
        tryCompare(Navigator, "depth", 2, 5000)
        // The player's own Escape rules (HUD first) are its tests' business.
        Navigator.back(true)
        tryCompare(Navigator, "depth", 1, 5000)
        waitForPage("seriesDetailScreen")
        keys.press(Qt.Key_Escape)
        tryCompare(Navigator, "depth", 0)
    }

    // Catalogue text as the real world sends it: the page lays it out at once, in bounded lines.
    function test_hostile_text() {
        const overrides = "\u202E".repeat(16 * 1024) + "Title" + "\u0301".repeat(900) + "x".repeat(48 * 1024)
        const started = Date.now()
        Navigator.open("Details/MovieDetailScreen", { item: {
            source_id: "no-such-source", stream_id: "h1", name: overrides, stream_url: "http://127.0.0.1:9/h.ts",
            rating: "\u202E".repeat(5000), container_extension: "<b>mkv</b>" } })
        waitForPage("movieDetailScreen")
        verify(keys.holds(inPage("playButton")), "focus on " + focusName())
        verify(Date.now() - started < 3000, "took " + (Date.now() - started) + " ms")
        const title = inPage("detailTitle")
        verify(title.lineCount <= 3 && title.height < 200, "title " + title.lineCount + " lines")
        verify(inPage("metaPills").width <= page().width)
        compare(page().controller.loading, false)
        keys.press(Qt.Key_Escape)
        tryCompare(Navigator, "depth", 0)
    }

    // Arabic mirrors the page: the heart before the title on the left, seasons running from the right.
    function test_series_page_mirrored() {
        AppState.requestSetLocale("ar")
        tryVerify(() => L10n.isRightToLeft, 3000)
        Navigator.open("Details/SeriesDetailScreen", { item: Harness.firstStoredItem("series") })
        waitForPage("seriesDetailScreen")
        tryCompare(page().controller, "loading", false, 5000)
        const heart = inPage("favoriteButton").mapToItem(null, 0, 0)
        const title = inPage("detailTitle")
        verify(heart.x < title.mapToItem(null, 0, 0).x, "heart at " + heart.x)
        tryVerify(() => inPage("seasonChip2") !== null)
        verify(inPage("seasonChip1").mapToItem(null, 0, 0).x > inPage("seasonChip2").mapToItem(null, 0, 0).x)
        keys.press(Qt.Key_Down)
        keys.press(Qt.Key_Down)
        verify(keys.holds(inPage("seasonChip1")), "focus on " + focusName())
        keys.press(Qt.Key_Left)
        verify(keys.holds(inPage("seasonChip2")), "focus on " + focusName())
        keys.press(Qt.Key_Escape)
        tryCompare(Navigator, "depth", 0)
        AppState.requestSetLocale("en")
        tryVerify(() => !L10n.isRightToLeft, 3000)
    }

    // Season and episode numbers past 32 bits, as a panel may send them: shown and selected as sent.
    function test_series_huge_numbers() {
        Harness.setXtreamAnswer("get_series_info", JSON.stringify({ episodes: {
            "1": [{ id: "n1", episode_num: 1, title: "Small" }],
            "3000000000": [{ id: "n2", episode_num: 4000000000, title: "Huge" }] } }))
        Navigator.open("Details/SeriesDetailScreen", { item: Harness.firstStoredItem("series") })
        waitForPage("seriesDetailScreen")
        tryCompare(page().controller, "loading", false, 5000)
        serveSeasons()
        keys.press(Qt.Key_Down)
        keys.press(Qt.Key_Down)
        keys.press(Qt.Key_Right)
        const chip = inPage("seasonChip3000000000")
        verify(chip, "no chip for season 3000000000")
        verify(keys.holds(chip), "focus on " + focusName())
        keys.press(Qt.Key_Return)
        compare(page().controller.selectedSeason, 3000000000)
        tryVerify(() => inPage("episodeRow0") !== null)
        compare(inPage("episodeRow0").title, "Huge")
        verify(inPage("episodeRow0").numberText.endsWith(" 4000000000"), inPage("episodeRow0").numberText)
        keys.press(Qt.Key_Escape)
        tryCompare(Navigator, "depth", 0)
    }

    // A season of thousands of episodes: only the rows near the view exist, and the keys still walk on.
    function test_series_big_season() {
        const episodes = []
        for (let i = 1; i <= 3000; ++i)
            episodes.push({ id: "x" + i, episode_num: i, title: "Part " + i })
        Harness.setXtreamAnswer("get_series_info", JSON.stringify({ episodes: { "1": episodes } }))
        Navigator.open("Details/SeriesDetailScreen", { item: Harness.firstStoredItem("series") })
        waitForPage("seriesDetailScreen")
        tryCompare(page().controller, "loading", false, 5000)
        serveSeasons()
        tryCompare(page().flickable, "count", 3000)
        tryVerify(() => inPage("episodeRow0") !== null)
        verify(inPage("episodeRow200") === null, "rows far below the view were created")
        keys.press(Qt.Key_Down)
        keys.press(Qt.Key_Down)
        keys.press(Qt.Key_Down)
        for (let i = 0; i < 20; ++i)
            keys.press(Qt.Key_Down)
        const row = inPage("episodeRow20")
        verify(keys.holds(row), "focus on " + focusName())
        verifyShown(row)
        keys.press(Qt.Key_Escape)
        tryCompare(Navigator, "depth", 0)
    }
}
