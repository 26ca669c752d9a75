import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtQml
import QtTest
import Orvane.State
import Orvane.Widgets
import Orvane.Browse
import Orvane.Sources

// The Movies section by keys in a real window, on an Xtream catalogue from the loopback panel.
TestCase {
    id: root
    name: "MoviesScreen"
    when: windowShown
    width: 1000
    height: 700
    visible: true

    Item {
        id: host
        anchors.fill: parent
    }
    // Stands in for the root's page stack.
    StackView {
        id: pages
        anchors.fill: parent
        z: 1
    }
    Connections {
        target: Navigator
        function onPushRequested(url, properties, ticket) {
            const page = pages.push(url, properties, StackView.Immediate)
            Navigator.notePushed(page, ticket)
        }
        function onPopRequested() {
            pages.clear(StackView.Immediate)
        }
        function onClearRequested() {
            pages.clear(StackView.Immediate)
        }
    }
    Component {
        id: moviesComponent
        MoviesScreen {
            anchors.fill: parent
        }
    }
    Component {
        id: xtreamForm
        AddXtreamController {}
    }
    KeyDriver {
        id: keys
        test: root
    }

    property var screen: null

    function initTestCase() {
        Harness.initialize()
        Harness.serveXtream("user", "pass", 0, 30, 10)
        const form = createTemporaryObject(xtreamForm, root)
        form.name = "Panel"
        form.server = Harness.panelUrl
        form.username = "user"
        form.password = "pass"
        form.verifyAndSave()
        tryVerify(() => AppState.hasActivePlaylist, 10000)
        verify(Harness.waitIdle())
        tryCompare(AppState, "movieCount", 30, 20000)
        verify(Harness.waitIdle())
        // Shared by the test functions (a temporary object would go after the first one).
        screen = moviesComponent.createObject(host)
        FocusNavigator.install(root.Window.window)
        tryCompare(screen.grid, "count", 30, 5000)
        keys.settle()
    }
    function cleanupTestCase() {
        FocusNavigator.install(null)
        screen.destroy()
        Navigator.closeAll()
    }

    function named(name) {
        return findChild(screen, name)
    }
    function focusedCard() {
        for (let item = keys.focused(); item; item = item.parent) {
            if (item.objectName === "posterCard")
                return item
        }
        return null
    }
    function expectCard(index) {
        const grid = screen.grid
        compare(grid.currentIndex, index)
        const card = focusedCard()
        verify(card, "no card has focus, on " + keys.describe(keys.focused()))
        compare(card, grid.currentItem.card)
        verify(card.focusedLook)
    }
    function titlesShown() {
        const out = []
        for (let i = 0; i < screen.grid.count; ++i) {
            const cell = screen.grid.itemAtIndex(i)
            if (cell)
                out.push(cell.title)
        }
        return out
    }

    function test_journeyByKeys() {
        const grid = screen.grid
        const search = screen.searchField
        compare(grid.count, 30)
        compare(screen.columns, 3) // 1000 - 248 - 236 = 516 px available
        compare(named("sectionTitle").text, "Movies")

        // Into the grid from the header: the search field, then its first card.
        keys.arrowTo(search)
        keys.press(Qt.Key_Down)
        expectCard(0)
        keys.press(Qt.Key_Right)
        expectCard(1)
        keys.press(Qt.Key_Down)
        expectCard(4)
        keys.press(Qt.Key_Left)
        expectCard(3)
        // The first column leads to the category column and back.
        keys.press(Qt.Key_Left)
        verify(keys.holds(screen.categoryColumn.list))
        keys.press(Qt.Key_Right)
        expectCard(3)
        // Far down, the current card is scrolled into view.
        for (let i = 0; i < 8; ++i)
            keys.press(Qt.Key_Down)
        expectCard(27)
        const cardRect = grid.currentItem.mapToItem(grid, 0, 0, grid.currentItem.width, grid.currentItem.height)
        verify(cardRect.y >= 0 && cardRect.y + cardRect.height <= grid.height, JSON.stringify(cardRect))
        for (let i = 0; i < 9; ++i)
            keys.press(Qt.Key_Up)
        expectCard(0)
        // Up from the first row goes to the search field; letters typed there filter after the pause.
        keys.press(Qt.Key_Up)
        verify(keys.holds(search))
        // A word of the first title ("River" in "Quiet River (1997)"), typed in lower case.
        const term = titlesShown()[0].split(" ")[1].toLowerCase()
        keys.typeText(term)
        compare(screen.controller.searchText, term)
        tryVerify(() => grid.count > 0 && grid.count < 30, 3000, "count " + grid.count + " " + JSON.stringify(titlesShown()))
        for (const title of titlesShown())
            verify(title.toLowerCase().indexOf(term) >= 0, title)
        const narrowed = grid.count
        // Nothing matches: the no-results text (the source has movies), no spinner.
        keys.typeText("qqq")
        tryVerify(() => named("emptyText").visible, 3000)
        compare(named("emptyText").text, "No matching items found")
        verify(!named("gridSpinner").visible)
        // The clear button sits at the end of the field.
        keys.press(Qt.Key_Right)
        verify(keys.holds(named("clearSearch")))
        keys.press(Qt.Key_Return)
        compare(search.text, "")
        tryCompare(grid, "count", 30, 3000)
        verify(narrowed < 30)

        // The sort menu: opens on the current order, Escape keeps it, Down Down Enter picks A–Z.
        keys.arrowTo(named("sortButton"))
        keys.press(Qt.Key_Return)
        const menu = named("sortMenu")
        tryVerify(() => menu.opened)
        tryVerify(() => keys.focused() && keys.focused().objectName === "sortOption_newest")
        keys.press(Qt.Key_Escape)
        tryVerify(() => !menu.visible)
        compare(screen.controller.sortKey, "newest")
        keys.settle()
        verify(keys.holds(named("sortButton")))
        keys.press(Qt.Key_Return)
        tryVerify(() => menu.opened)
        tryVerify(() => keys.focused() && keys.focused().objectName === "sortOption_newest")
        keys.press(Qt.Key_Down)
        keys.press(Qt.Key_Down)
        compare(keys.focused().objectName, "sortOption_az")
        keys.press(Qt.Key_Return)
        tryVerify(() => !menu.visible)
        compare(screen.controller.sortKey, "az")
        tryVerify(() => {
            const t = titlesShown()
            return t.length > 2 && t[0].toLowerCase() <= t[1].toLowerCase() && t[1].toLowerCase() <= t[2].toLowerCase()
        }, 3000)

        // Enter on a card opens its detail page; back closes it.
        keys.settle()
        keys.arrowTo(search)
        keys.press(Qt.Key_Down)
        keys.press(Qt.Key_Right)
        expectCard(1)
        // Plain keyClick: the detail page may hold no control yet.
        keyClick(Qt.Key_Return)
        tryCompare(Navigator, "depth", 1)
        verify(String(pages.currentItem).indexOf("MovieDetailScreen") >= 0, String(pages.currentItem))
        Navigator.back()
        tryCompare(Navigator, "depth", 0)
    }

    function expectCardShown() {
        const grid = screen.grid
        const r = grid.currentItem.mapToItem(grid, 0, 0, grid.currentItem.width, grid.currentItem.height)
        verify(r.y >= 0 && r.y + r.height <= grid.height, "current card not shown: " + JSON.stringify(r))
    }

    // A category holding fewer cards than the index of the current one: its list starts at its first card.
    function test_zNewListStartsAtItsFirstCard() {
        const grid = screen.grid
        keys.arrowTo(screen.searchField)
        keys.press(Qt.Key_Down)
        for (let i = 0; i < 9; ++i)
            keys.press(Qt.Key_Down)
        expectCard(27)
        keys.press(Qt.Key_Left)
        const column = screen.categoryColumn
        verify(keys.holds(column.list))
        const category = screen.controller.categories[0].id
        while (column.list.currentIndex < 2)
            keys.press(Qt.Key_Down)
        keys.press(Qt.Key_Return)
        tryCompare(screen.controller, "selectedCategoryId", category)
        tryVerify(() => !screen.controller.loading && grid.count > 0 && grid.count < 27, 5000)
        keys.press(Qt.Key_Right)
        expectCard(0)
        expectCardShown()
        screen.controller.categoryTapped("__all__", false)
        tryCompare(grid, "count", 30, 5000)
    }

    // Mirrored (Arabic): the category column is on the right, so Right leaves the first column for it.
    function test_mirroredEdges() {
        host.LayoutMirroring.childrenInherit = true
        host.LayoutMirroring.enabled = true
        const grid = screen.grid
        const column = screen.categoryColumn
        verify(column.mapToItem(null, 0, 0).x > grid.mapToItem(null, 0, 0).x)
        keys.arrowTo(screen.searchField)
        keys.press(Qt.Key_Down)
        grid.currentIndex = 1
        expectCard(1)
        keys.press(Qt.Key_Right)
        expectCard(0)
        keys.press(Qt.Key_Right)
        verify(keys.holds(column.list))
        keys.press(Qt.Key_Left)
        expectCard(0)
        host.LayoutMirroring.enabled = false
    }
}
