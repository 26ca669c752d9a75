import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtQml
import QtTest
import Orvane.State
import Orvane.Widgets
import Orvane.Sources
import Orvane.Live

// The Live TV section by keys, through the focus navigator, on an M3U playlist served by the panel.
TestCase {
    id: root
    name: "LiveTvScreen"
    when: windowShown
    visible: true
    width: 1000
    height: 640

    LiveTvScreen {
        id: live
        anchors.fill: parent
    }
    // Stands in for the root's page stack.
    StackView {
        id: pages
        anchors.fill: parent
    }
    Connections {
        target: Navigator
        function onPushRequested(url, properties, ticket) {
            const page = pages.push(url, properties, StackView.Immediate)
            Navigator.notePushed(page, ticket)
            page.forceActiveFocus()
        }
        function onPopRequested() {
            pages.clear(StackView.Immediate)
        }
        function onClearRequested() {
            pages.clear(StackView.Immediate)
        }
    }
    AddM3uController {
        id: adder
    }
    Component {
        id: adderComponent
        AddM3uController {}
    }
    KeyDriver {
        id: keys
        test: root
    }

    readonly property ListView list: live.channelList

    function initTestCase() {
        Harness.initialize()
        adder.urlName = "Loopback"
        adder.url = Harness.serveM3u("/live.m3u", 12)
        adder.saveUrl()
        tryVerify(() => AppState.hasActivePlaylist, 5000)
        verify(Harness.waitIdle())
        tryCompare(live.controller, "itemCount", 12, 5000)
        tryCompare(live.controller, "loading", false)
    }
    function cleanup() {
        FocusNavigator.install(null)
        Navigator.closeAll()
        tryCompare(Navigator, "depth", 0)
    }
    function rowName(item) {
        return findChild(item, "channelName").text
    }

    function test_journeyByKeys() {
        FocusNavigator.install(root.Window.window)
        const column = live.categoryColumn
        column.list.forceActiveFocus(Qt.TabFocusReason)

        // From the column into the list: the current row takes the focused look.
        keys.press(Qt.Key_Right)
        verify(list.activeFocus)
        compare(list.currentIndex, 0)
        verify(list.currentItem.focusedLook)
        // Far down and back: the current row is always scrolled into view.
        for (let i = 0; i < 11; ++i)
            keys.press(Qt.Key_Down)
        compare(list.currentIndex, 11)
        const bottom = list.currentItem.mapToItem(list, 0, list.currentItem.height).y
        verify(bottom <= list.height, "current row below the view: " + bottom)
        for (let i = 0; i < 8; ++i)
            keys.press(Qt.Key_Up)
        compare(list.currentIndex, 3)
        verify(list.currentItem.mapToItem(list, 0, 0).y >= 0)
        verify(list.currentItem.focusedLook)
        const picked = rowName(list.currentItem)

        // Right reaches the row's heart, Left comes back to the row.
        keys.press(Qt.Key_Right)
        verify(list.currentItem.heart.activeFocus)
        keys.press(Qt.Key_Left)
        verify(list.currentItem.focusedLook)
        keys.press(Qt.Key_Right)

        // Enter on the heart: the list reloads, the row stays current with a filled heart.
        keys.press(Qt.Key_Return)
        tryVerify(() => list.currentItem && list.currentItem.isFavorite, 5000)
        compare(list.currentIndex, 3)
        compare(rowName(list.currentItem), picked)
        keys.settle()
        verify(list.activeFocus)

        // Left to the column, Down to Favorites, Enter: one row.
        keys.press(Qt.Key_Left)
        verify(column.list.activeFocus)
        keys.press(Qt.Key_Down)
        keys.press(Qt.Key_Return)
        tryCompare(live.controller, "selectedCategoryId", "__fav__")
        tryCompare(list, "count", 1)
        compare(rowName(list.itemAtIndex(0)), picked)

        // Enter on the row opens the player.
        keys.press(Qt.Key_Right)
        verify(list.currentItem.focusedLook)
        keys.press(Qt.Key_Return)
        tryCompare(Navigator, "depth", 1, 5000)
        tryVerify(() => pages.currentItem && pages.currentItem.player)
        // The player switches within the list it was opened from.
        compare(pages.currentItem.player.title, picked)
        compare(pages.currentItem.player.channelCount, 1)
        // The player's first back only hides its controls.
        Navigator.back(true)
        tryCompare(Navigator, "depth", 0)
    }

    function test_mirroredHeartAtTheStart() {
        live.LayoutMirroring.enabled = true
        live.LayoutMirroring.childrenInherit = true
        const row = list.itemAtIndex(0)
        const heart = findChild(row, "favoriteButton").mapToItem(row, 0, 0)
        const name = findChild(row, "channelName").mapToItem(row, 0, 0)
        verify(heart.x < name.x)
        live.LayoutMirroring.enabled = false
    }

    // Switches to a playlist of 450 channels: scrolling near the end pages in the next 200.
    function test_zyScrollingPagesIn() {
        const big = createTemporaryObject(adderComponent, root)
        big.urlName = "big"
        big.url = Harness.serveM3u("/big.m3u", 450)
        big.saveUrl()
        tryCompare(AppState, "activePlaylistName", "big", 5000)
        verify(Harness.waitIdle())
        tryCompare(list, "count", 200, 5000)
        compare(live.controller.selectedCategoryId, "__all__")
        list.positionViewAtEnd()
        tryCompare(list, "count", 400, 5000)
        list.positionViewAtEnd()
        tryCompare(list, "count", 450, 5000)
        verify(!live.controller.hasMore)
    }

    // On the 450-channel playlist of the test before: a heart far past the first page. The reload starts
    // from the first page, yet the row the user acted on stays current and shown.
    function test_zyzHeartPastTheFirstPageKeepsItsRow() {
        FocusNavigator.install(root.Window.window)
        tryCompare(list, "count", 450, 5000)
        list.forceActiveFocus(Qt.TabFocusReason)
        list.currentIndex = 300
        list.positionViewAtIndex(300, ListView.Contain)
        const picked = rowName(list.currentItem)
        keys.press(Qt.Key_Right)
        let owner = keys.focused()
        while (owner && owner.heart === undefined)
            owner = owner.parent
        verify(list.currentItem.heart.activeFocus, "on " + keys.describe(keys.focused()) + " of "
               + (owner ? rowName(owner) : "no row") + ", current " + list.currentIndex + " " + picked)
        keys.press(Qt.Key_Return)
        tryVerify(() => !live.controller.loading && list.currentItem && list.currentItem.isFavorite, 5000)
        compare(list.currentIndex, 300)
        compare(rowName(list.currentItem), picked)
        const top = list.currentItem.mapToItem(list, 0, 0).y
        verify(top >= 0 && top + list.currentItem.height <= list.height, "current row not shown: " + top)
    }

    // Runs last: it switches to a playlist of hostile names, in a narrow window.
    function test_zzHeavyNamesStayOnOneLine() {
        const names = ["W".repeat(65536), "\u202Eevil\u202C name", "a" + "\u0301".repeat(900),
                       "\u{1F600}".repeat(40), ""]
        let body = "#EXTM3U\n"
        for (const name of names)
            body += "#EXTINF:-1 group-title=\"Odd\"," + name + "\nhttp://127.0.0.1:9/odd.ts\n"
        const path = Harness.writeFile("heavy.m3u", body)
        const heavy = createTemporaryObject(adderComponent, root)
        verify(heavy.pickFile("file://" + path))
        heavy.saveFile()
        tryCompare(AppState, "activePlaylistName", "heavy", 5000)
        verify(Harness.waitIdle())
        tryCompare(list, "count", names.length, 5000)

        root.Window.window.width = 480
        root.Window.window.height = 360
        root.width = 480
        root.height = 360
        tryCompare(live, "width", 480)
        verify(live.narrow)
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            const row = list.itemAtIndex(i)
            verify(row)
            const name = findChild(row, "channelName")
            compare(name.lineCount <= 1, true, "row " + i)
            const nameEnd = name.mapToItem(row, name.width, 0).x
            verify(nameEnd <= row.heart.mapToItem(row, 0, 0).x, "name runs under the heart in row " + i)
            verify(row.heart.mapToItem(list, row.heart.width, 0).x <= list.width, "heart outside the list")
        }
    }
}
