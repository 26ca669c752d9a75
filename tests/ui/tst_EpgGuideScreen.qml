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
    function itemsWhere(root, test) {
        const found = []
        const walk = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (test(child))
                    found.push(child)
                walk(child)
            }
        }
        walk(root)
        return found
    }
    function cellsWhere(grid, test) {
        return itemsWhere(grid.contentItem, (item) => item.objectName === "programCell" && test(item))
    }
    function timeLabels(guide) {
        return itemsWhere(guide, (item) => item.objectName === "timeLabel")
    }
    // The programme cell drawn for the focused cell.
    function focusedCell(grid) {
        const found = cellsWhere(grid, (cell) => cell.cellFocused)
        return found.length === 1 ? found[0] : null
    }
    // The row delegate lies wholly inside the grid's viewport.
    function rowShown(grid, index) {
        const row = grid.itemAtIndex(index)
        if (!row)
            return false
        const y = row.mapToItem(grid, 0, 0).y
        return y >= -0.5 && y + row.height <= grid.height + 0.5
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
        // Shown from the half-hour mark where the programmes on air begin: none of them lies under the
        // channel column, and the first time label shows whole.
        tryVerify(() => grid.contentX > 0, 3000)
        fuzzyCompare(grid.contentX, guideController.initialRevealX(grid.width, grid.height), 3)
        const column = guideController.channelColumnWidth
        const onAir = cellsWhere(grid, (cell) => cell.onAir && cell.mapToItem(grid, 0, 0).y < grid.height)
        verify(onAir.length >= 8, "on-air cells shown: " + onAir.length)
        for (const cell of onAir)
            verify(cell.mapToItem(grid, 0, 0).x >= column, cell.title + " clipped")
        const labels = timeLabels(guide)
        compare(labels[0].text, Qt.formatTime(new Date(guideController.windowStartMs), "HH:mm"))
        let shownLabels = 0
        for (const label of labels) {
            const x = label.mapToItem(grid, 0, 0).x
            if (x + label.width > column && x < grid.width) {
                verify(x >= column, label.text + " cut at " + x)
                ++shownLabels
            }
        }
        verify(shownLabels > 3)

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

        // Down keeps the time; Left walks back over every programme of the row, across its half-hour holes,
        // to the channel cell.
        keys.press(Qt.Key_Down)
        compare(guideController.focusRow, 1)
        for (let i = guideController.focusCell; i >= 0; --i) {
            keys.press(Qt.Key_Left)
            compare(guideController.focusCell, i - 1)
            if (i > 0) {
                cell = focusedCell(grid)
                verify(cell && cell.x >= grid.contentX + column, "start shown after a hole")
            }
        }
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

    // Page keys move a page of rows, Home and End go to the first and last row; the focused row is shown.
    function test_4_pageAndHomeEndKeys() {
        const guide = page()
        const grid = guide.grid
        const guideController = guide.controller
        keys.settle()
        keys.arrowTo(grid)
        const perPage = Math.floor(grid.height / 64)
        verify(perPage >= 2 && perPage < 11, "rows per page: " + perPage)
        keys.press(Qt.Key_Home)
        compare(guideController.focusRow, 0)
        keys.press(Qt.Key_End)
        compare(guideController.focusRow, 11)
        tryVerify(() => rowShown(grid, 11), 3000)
        keys.press(Qt.Key_PageUp)
        compare(guideController.focusRow, 11 - perPage)
        tryVerify(() => rowShown(grid, 11 - perPage), 3000)
        keys.press(Qt.Key_Home)
        compare(guideController.focusRow, 0)
        tryVerify(() => rowShown(grid, 0), 3000)
        keys.press(Qt.Key_PageDown)
        compare(guideController.focusRow, perPage)
        tryVerify(() => rowShown(grid, perPage), 3000)
        keys.press(Qt.Key_PageUp)
        keys.press(Qt.Key_PageUp)
        compare(guideController.focusRow, 0)
        verify(grid.activeFocus)
    }

    // A description longer than the sheet shows is read with Up and Down (and the page keys); at its end
    // Down goes on to "Watch channel".
    function test_5_longDescriptionScrollsByKeys() {
        const guide = page()
        const grid = guide.grid
        const guideController = guide.controller
        keys.settle()
        keys.arrowTo(grid)
        keys.press(Qt.Key_Home)
        keys.press(Qt.Key_Down)
        keys.press(Qt.Key_Down)
        compare(guideController.focusRow, 2)
        if (guideController.focusCell < 0)
            keys.press(Qt.Key_Right)
        verify(guideController.focusCell >= 0)
        keys.press(Qt.Key_Return)
        const sheet = findChild(guide, "programDetails")
        tryVerify(() => sheet.opened, 3000)
        const watch = findChild(sheet.contentItem, "watchChannel")
        tryVerify(() => watch.activeFocus, 3000)
        const description = findChild(sheet.contentItem, "programDescription")
        verify(description.contentHeight > description.height * 2)
        compare(description.contentY, 0)

        keys.press(Qt.Key_Up)
        verify(description.activeFocus)
        keys.press(Qt.Key_Down)
        verify(description.contentY > 0)
        const afterDown = description.contentY
        keys.press(Qt.Key_PageDown)
        verify(description.contentY > afterDown + 48)
        keys.press(Qt.Key_Up)
        verify(description.activeFocus)
        for (let i = 0; i < 200 && description.activeFocus; ++i)
            keys.press(Qt.Key_Down)
        fuzzyCompare(description.contentY, description.contentHeight - description.height, 1)
        verify(watch.activeFocus)
        keys.press(Qt.Key_Escape)
        tryVerify(() => !sheet.visible, 3000)
    }

    // The guide opens on the category it is given (Live TV gives the one it shows).
    function test_6_opensOnTheGivenCategory() {
        Navigator.closeAll()
        tryVerify(() => !page() && !find("pages").busy, 5000)
        Navigator.open("Epg/EpgGuideScreen", {startCategoryId: "1"})
        tryVerify(() => page() && page().objectName === "epgGuide" && !find("pages").busy, 5000)
        tryCompare(page().controller, "rowCount", 12, 5000)
        compare(page().controller.selectedCategoryId, "1")
    }
}
