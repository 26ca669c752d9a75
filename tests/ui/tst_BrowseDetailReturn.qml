import QtQuick
import QtQuick.Window
import QtTest
import Orvane.App
import Orvane.State
import Orvane.Widgets

// Back from a detail page to the Movies grid over the real root, on 300 movies of the loopback panel: a
// heart given there reloads the grid from its first page, yet the card opened past that page is current,
// focused and shown again.
TestCase {
    id: testCase
    name: "BrowseDetailReturn"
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

    function initTestCase() {
        FocusNavigator.install(testCase.Window.window)
        Harness.initialize()
        AppState.requestAcceptDisclaimer()
        tryCompare(AppState, "rootScreen", AppState.Shell, 5000)
        Harness.serveXtream("user", "pass", 0, 300, 0)
        Harness.addXtreamAccount("user", "pass")
        compare(AppState.movieCount, 300)
    }
    function cleanupTestCase() {
        FocusNavigator.install(null)
    }

    function test_heartPastTheFirstPageKeepsTheCard() {
        find("sections").parent.selectTab(1)
        const movies = find("moviesSection")
        const grid = movies.grid
        tryVerify(() => grid.count === 120 && !movies.controller.loading, 5000)
        grid.forceActiveFocus(Qt.TabFocusReason)
        grid.currentIndex = 119
        tryVerify(() => grid.count === 240, 5000)
        grid.currentIndex = 130
        keys.settle()
        const title = grid.currentItem.title
        keys.press(Qt.Key_Return)
        tryVerify(() => page() && page().objectName === "movieDetailScreen" && !find("pages").busy, 5000)
        keys.settle()
        keys.press(Qt.Key_Right)
        verify(keys.holds(findChild(page(), "favoriteButton")), keys.describe(keys.focused()))
        const revision = AppState.catalogRevision
        keys.press(Qt.Key_Return)
        tryVerify(() => AppState.catalogRevision !== revision, 5000)
        keys.press(Qt.Key_Escape)
        tryCompare(Navigator, "depth", 0)
        tryVerify(() => !movies.controller.loading && !movies.controller.loadingMore && grid.count > 130, 5000)
        keys.settle()
        compare(grid.currentIndex, 130)
        compare(grid.currentItem.title, title)
        verify(keys.holds(grid.currentItem.card), "focus on " + keys.describe(keys.focused()))
        const r = grid.currentItem.mapToItem(grid, 0, 0, grid.currentItem.width, grid.currentItem.height)
        verify(r.y >= 0 && r.y + r.height <= grid.height, "current card not shown: " + JSON.stringify(r))
    }
}
