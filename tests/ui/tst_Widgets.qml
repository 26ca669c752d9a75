import QtQuick
import QtQuick.Window
import QtTest
import Orvane.Widgets
import Orvane.L10n
import Orvane.Theme

TestCase {
    id: testCase
    name: "Widgets"
    when: windowShown
    visible: true
    width: 800
    height: 600

    function initTestCase() {
        FocusNavigator.install(testCase.Window.window)
    }
    function cleanup() {
        L10n.language = "en"
    }
    // Every key goes through the focus navigator; some visible control keeps the focus after it.
    function press(key) {
        keyClick(key)
        verify(FocusNavigator.focusIsVisible(), "focus hidden after key " + key)
    }

    Component {
        id: posterComponent
        PosterImage { width: 120; height: 180 }
    }

    function test_posterInitialsThroughTheHelper_data() {
        return [
            { tag: "long title", title: "news 24", initials: "NE" },
            { tag: "one letter", title: "x", initials: "X" },
            { tag: "accents kept", title: "  élan ", initials: "ÉL" },
            { tag: "empty", title: "", initials: "O" },
            { tag: "blank", title: "   ", initials: "O" }
        ]
    }
    function test_posterInitialsThroughTheHelper(data) {
        const poster = createTemporaryObject(posterComponent, testCase, { title: data.title })
        compare(findChild(poster, "initials").text, data.initials)
        compare(PosterSource.initials(data.title), data.initials)
    }

    // Anything but a web address shows the fallback at once and never reaches the network.
    function test_posterNonWebAddressNeverLoads_data() {
        const local = Harness.writeFile("poster.png", "not a picture")
        return [
            { tag: "empty", url: "" },
            { tag: "local path", url: local },
            { tag: "file url", url: "file://" + local },
            { tag: "other scheme", url: "ftp://127.0.0.1/poster.png" },
            { tag: "panel address without scheme", url: Harness.panelUrl.replace(/^http:\/\//, "") + "/p.png" }
        ]
    }
    function test_posterNonWebAddressNeverLoads(data) {
        const requests = Harness.requestCount("/p.png")
        const poster = createTemporaryObject(posterComponent, testCase, { url: data.url, title: "Film" })
        compare(poster.source, "")
        verify(poster.showingFallback)
        verify(findChild(poster, "fallback").visible)
        wait(50)
        compare(Harness.requestCount("/p.png"), requests)
    }

    function test_posterFailingWebAddressShowsFallback() {
        const poster = createTemporaryObject(posterComponent, testCase,
                                             { url: "  " + Harness.panelUrl + "/missing.png\n", title: "Kino" })
        compare(poster.source, Harness.panelUrl + "/missing.png") // trimmed and fetched
        verify(!poster.showingFallback) // placeholder while loading
        tryVerify(() => poster.showingFallback, 5000)
        verify(findChild(poster, "fallback").visible)
        compare(findChild(poster, "initials").text, "KI")
        verify(Harness.requestCount("/missing.png") >= 1)

        // A new address leaves the failed state while it loads.
        poster.url = Harness.panelUrl + "/other.png"
        verify(!poster.showingFallback)
        tryVerify(() => poster.showingFallback, 5000)
    }

    Component {
        id: columnComponent
        CategorySidebarColumn {
            width: 240
            height: 500
            property var taps: []
            onCategoryTapped: (id, needsUnlock) => taps.push({ id: id, needsUnlock: needsUnlock })
        }
    }

    function tileAt(column, index) {
        column.list.currentIndex = index
        return column.list.currentItem
    }

    function test_columnWithoutCategoriesKeepsItsTwoEntries() {
        const column = createTemporaryObject(columnComponent, testCase, { totalCount: 42 })
        compare(column.list.count, 2)
        const all = tileAt(column, 0)
        compare(all.label, "All")
        compare(findChild(all, "tileCount").text, "42")
        verify(findChild(all, "tileCount").visible)
        verify(all.selected)
        const favorites = tileAt(column, 1)
        compare(favorites.label, "Favorites")
        verify(!findChild(favorites, "tileCount").visible)
        verify(!findChild(favorites, "tileLock").visible)
    }

    function test_columnCountsAndLocks() {
        const column = createTemporaryObject(columnComponent, testCase, {
            categories: [{ id: "1", name: "News" }, { id: "2", name: "Empty" }, { id: "3", name: "Unlisted" },
                         { id: "4", name: "Adult" }],
            counts: { "1": 12, "2": 0, "4": 3 },
            lockedIds: ["4"],
            parentalUnlocked: false
        })
        compare(column.list.count, 6)
        verify(findChild(tileAt(column, 2), "tileCount").visible)
        compare(findChild(tileAt(column, 2), "tileCount").text, "12")
        verify(!findChild(tileAt(column, 3), "tileCount").visible) // count 0
        verify(!findChild(tileAt(column, 4), "tileCount").visible) // missing from counts
        verify(!findChild(tileAt(column, 2), "tileLock").visible)

        let adult = tileAt(column, 5)
        const lock = findChild(adult, "tileLock")
        verify(lock.visible)
        compare(lock.glyph, Icons.lock)
        column.activate(5)
        column.activate(2)
        compare(column.taps, [{ id: "4", needsUnlock: true }, { id: "1", needsUnlock: false }])

        column.parentalUnlocked = true
        adult = tileAt(column, 5)
        compare(findChild(adult, "tileLock").glyph, Icons.lockOpen)
        column.activate(5)
        compare(column.taps[2], { id: "4", needsUnlock: false })
    }

    function test_columnIsOneStopDrivenByArrowsAndEnter() {
        const column = createTemporaryObject(columnComponent, testCase, {
            categories: [{ id: "7", name: "Sports" }], counts: { "7": 5 }, selectedId: "__all__"
        })
        column.list.forceActiveFocus(Qt.TabFocusReason)
        compare(column.list.currentIndex, 0)
        verify(column.list.currentItem.focused)
        press(Qt.Key_Down)
        press(Qt.Key_Down)
        compare(column.list.currentIndex, 2)
        verify(column.list.currentItem.focused)
        verify(column.list.activeFocus)
        press(Qt.Key_Return)
        compare(column.taps, [{ id: "7", needsUnlock: false }])
        press(Qt.Key_Up)
        press(Qt.Key_Enter)
        compare(column.taps[1], { id: "__fav__", needsUnlock: false })
        // The screen selects what was tapped; the list follows the selection.
        column.selectedId = "7"
        compare(column.list.currentIndex, 2)
        verify(column.list.currentItem.selected)
    }

    Component {
        id: seriesCardComponent
        SeriesPosterCard { width: 160; height: 286 }
    }

    function test_badgeChipPresentEvenWhenEmpty_data() {
        return [
            { tag: "rating", series: { name: "Dark", rating: "8.7" }, shown: true },
            { tag: "empty rating", series: { name: "Dark", rating: "" }, shown: true },
            { tag: "missing rating", series: { name: "Dark" }, shown: false },
            { tag: "null rating", series: { name: "Dark", rating: null }, shown: false }
        ]
    }
    function test_badgeChipPresentEvenWhenEmpty(data) {
        const card = createTemporaryObject(seriesCardComponent, testCase, { series: data.series })
        compare(findChild(card, "badge").visible, data.shown)
        compare(card.title, "Dark")
    }

    function test_posterCardActivatesAndShowsFocus() {
        const card = createTemporaryObject(seriesCardComponent, testCase, { series: { name: "Dark" } })
        const spy = createTemporaryObject(signalSpyComponent, testCase, { target: card, signalName: "tapped" })
        card.forceActiveFocus(Qt.TabFocusReason)
        verify(card.focusedLook)
        press(Qt.Key_Return)
        mouseClick(card)
        compare(spy.count, 2)
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }

    Component {
        id: staticCardComponent
        Item {
            width: 300
            height: 200
            property alias before: before
            property alias card: card
            GlassCard { id: before; interactive: true; width: 100; height: 40 }
            GlassCard { id: card; y: 60; width: 100; height: 40 }
        }
    }

    function test_glassCardWithoutActionIsNotAFocusStop() {
        const item = createTemporaryObject(staticCardComponent, testCase)
        item.before.forceActiveFocus(Qt.TabFocusReason)
        verify(item.before.focusedLook)
        press(Qt.Key_Down)
        verify(item.before.activeFocus)
        verify(!item.card.activeFocus)
        verify(!item.card.focusedLook)
    }

    Component {
        id: waitingComponent
        EmptyPlaylistWaitingCard { width: 1000; height: 600 }
    }

    function test_waitingCardTextFollowsTheLanguage() {
        const waiting = createTemporaryObject(waitingComponent, testCase)
        const text = findChild(waiting, "contactText")
        compare(text.text, "Contact your provider")
        L10n.language = "fr"
        compare(text.text, "Contactez votre fournisseur")
        L10n.language = "ar"
        compare(text.text, "تواصل مع مزود الخدمة")
        compare(findChild(waiting, "waitingCard").width, 440)
        waiting.width = 300
        compare(findChild(waiting, "waitingCard").width, 252)
        compare(waiting.poller.pollCount, 0)
    }

    Component {
        id: stripComponent
        LiveEpgStrip { width: 300 }
    }

    function test_epgStripNextRowOnlyWhenKnown() {
        const strip = createTemporaryObject(stripComponent, testCase,
                                            { nowTitle: "News", nowRange: "20:00 – 21:00", progress: 0.25,
                                              nowLabel: "NOW", nextLabel: "NEXT" })
        verify(!strip.hasNext)
        const bar = findChild(strip, "progressBar")
        compare(bar.height, 3)
        fuzzyCompare(bar.width, findChild(strip, "progressTrack").width * 0.25, 0.5)
        strip.nextTitle = "Weather"
        verify(strip.hasNext)
        strip.progress = 3
        compare(bar.width, findChild(strip, "progressTrack").width)
    }
}
