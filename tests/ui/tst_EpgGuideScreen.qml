import QtQuick
import QtQuick.Window
import QtTest
import Orvane.App
import Orvane.State
import Orvane.L10n
import Orvane.Widgets

// The guide page in the real window by keys: twelve channels with half-hour programmes around now.
TestCase {
    id: testCase
    name: "EpgGuideScreen"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    AppRoot {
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
    function openGuide() {
        Navigator.open("Epg/EpgGuideScreen", {})
        tryVerify(() => page() && page().objectName === "epgGuide" && !find("pages").busy, 5000)
        const guide = page()
        tryCompare(guide.controller, "rowCount", 12, 5000)
        keys.settle()
        return guide
    }
    // The programme cell drawn for the focused cell.
    function focusedCell(grid) {
        const found = []
        const walk = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === "programCell" && child.cellFocused)
                    found.push(child)
                walk(child)
            }
        }
        walk(grid.contentItem)
        return found.length === 1 ? found[0] : null
    }

    function initTestCase() {
        Harness.storeGuideSource(12)
        FocusNavigator.install(testCase.Window.window)
        Harness.initialize()
    }
    function cleanupTestCase() {
        Navigator.closeAll()
        AppState.requestSetLocale("en")
    }

    function test_1_journeyByKeys() {
        const guide = openGuide()
        const grid = guide.grid
        const guideController = guide.controller
        // Shown from the current time, 40 px right of the channel column.
        tryVerify(() => grid.contentX > 0, 3000)
        fuzzyCompare(grid.contentX, guideController.initialRevealX(grid.width), 3)
        // The time header starts at the window's start, half an hour a mark.
        compare(findChild(guide, "timeLabel").text, Qt.formatTime(new Date(guideController.windowStartMs), "HH:mm"))

        keys.arrowTo(grid)
        compare(guideController.focusRow, 0)
        verify(guideController.focusCell >= 0)
        const firstCell = guideController.focusCell
        let cell = focusedCell(grid)
        verify(cell, "focused cell drawn")
        verify(cell.x >= grid.contentX + guideController.channelColumnWidth)

        // Right walks the programmes of the row; past the right edge time scrolls with it.
        const startX = grid.contentX
        for (let i = 0; i < 12; ++i) {
            keys.press(Qt.Key_Right)
            cell = focusedCell(grid)
            verify(cell, "focused cell drawn after " + (i + 1))
            verify(cell.x >= grid.contentX + guideController.channelColumnWidth, "start shown")
            verify(cell.x + cell.width <= grid.contentX + grid.width, "end shown")
        }
        compare(guideController.focusCell, firstCell + 12)
        verify(grid.contentX > startX)

        // Down keeps the time; Left walks back to the channel cell.
        keys.press(Qt.Key_Down)
        compare(guideController.focusRow, 1)
        for (let i = 0; i < 30 && guideController.focusCell >= 0; ++i)
            keys.press(Qt.Key_Left)
        compare(guideController.focusCell, -1)
        verify(grid.activeFocus)

        // Enter on a programme opens its details with "Watch channel" focused; Enter plays.
        keys.press(Qt.Key_Right)
        verify(guideController.focusCell >= 0)
        keys.press(Qt.Key_Return)
        const sheet = findChild(guide, "programDetails")
        tryVerify(() => sheet.opened, 3000)
        const watch = findChild(sheet.contentItem, "watchChannel")
        tryVerify(() => watch.activeFocus && watch.visualFocus, 3000)
        compare(watch.text, "Watch channel")
        keys.press(Qt.Key_Return)
        tryVerify(() => page() && page().objectName === "playerScreen", 5000)
        tryVerify(() => !sheet.visible, 3000)
        compare(findChild(page(), "playerController").title, "Channel 2")

        Navigator.back(true)
        tryVerify(() => page() === guide && !find("pages").busy, 5000)
        // Up from the first row goes to the chips.
        keys.arrowTo(grid)
        while (guideController.focusRow > 0)
            keys.press(Qt.Key_Up)
        keys.press(Qt.Key_Up)
        verify(!grid.activeFocus)
        verify(keys.holds(find("categoryChips")))
    }

    function test_2_gridStaysLeftToRightInArabic() {
        AppState.requestSetLocale("ar")
        tryVerify(() => L10n.isRightToLeft, 3000)
        const guide = page()
        compare(guide.objectName, "epgGuide")
        const grid = guide.grid
        grid.contentX = 0
        const channel = findChild(grid.contentItem, "channelCell")
        verify(channel)
        compare(channel.mapToItem(grid, 0, 0).x, 0)
        const cell = findChild(grid.contentItem, "programCell")
        verify(cell.mapToItem(grid, 0, 0).x >= guide.controller.channelColumnWidth)
        // Anchors inside the grid are not mirrored: the name stays right of the logo.
        verify(findChild(channel, "channelName").x > findChild(channel, "channelLogo").x)
        // The app bar is mirrored: the back button sits at the right.
        const back = findChild(guide, "backButton")
        verify(back.mapToItem(null, 0, 0).x > testCase.width / 2)
    }

    function test_3_clickOnAProgrammeOpensItsDetails() {
        const guide = page()
        const grid = guide.grid
        const cell = focusedCell(grid) || findChild(grid.contentItem, "programCell")
        mouseClick(cell)
        const sheet = findChild(guide, "programDetails")
        tryVerify(() => sheet.opened, 3000)
        compare(guide.controller.focusCell, cell.cellIndex)
        sheet.close()
        tryVerify(() => !sheet.visible, 3000)
    }
}
