import QtQuick
import QtQuick.Window
import QtTest
import Orvane.Shell
import Orvane.State
import Orvane.Widgets

TestCase {
    id: testCase
    name: "MainShell"
    when: windowShown

    // In a window of its own, so that visibility is the effective one and the window can be resized.
    Component {
        id: shellWindow
        Window {
            property alias shell: shell
            width: 1000
            height: 640
            visible: true
            property bool mirrored: false
            MainShell {
                id: shell
                anchors.fill: parent
                LayoutMirroring.enabled: mirrored
                LayoutMirroring.childrenInherit: true
            }
        }
    }

    function openShell(properties) {
        const win = createTemporaryObject(shellWindow, testCase, properties || {})
        win.requestActivate()
        tryCompare(win, "active", true)
        tryCompare(win.shell, "width", win.width)
        return win
    }

    function initTestCase() {
        Harness.initialize()
        verify(!AppState.hasActivePlaylist)
    }

    function test_layoutSwitchesAt720_data() {
        return [
            { tag: "719 bottom bar", width: 719, wide: false },
            { tag: "720 sidebar", width: 720, wide: true },
            { tag: "480 bottom bar", width: 480, wide: false }
        ]
    }
    function test_layoutSwitchesAt720(data) {
        const win = openShell({ width: data.width, height: 480 })
        const shell = win.shell
        compare(shell.width, data.width)
        compare(shell.sidebar.visible, data.wide)
        compare(shell.bottomBar.visible, !data.wide)
        if (data.wide) {
            compare(shell.sections.x, 237)
            compare(shell.sidebar.width, 236)
        } else {
            compare(shell.sections.x, 0)
            compare(shell.sections.width, data.width)
            // The bar lies over the section's lower edge.
            compare(shell.bottomBar.y + shell.bottomBar.height, shell.sections.height)
        }
    }

    function test_sidebarOnTheRightWhenMirrored() {
        const win = openShell({ width: 900, mirrored: true })
        const shell = win.shell
        compare(shell.sidebar.x, 900 - 236)
        compare(shell.sections.x, 0)
        compare(shell.sections.width, 900 - 237)
    }

    function test_resizeKeepsSectionAndItsState() {
        const win = openShell({ width: 900 })
        const shell = win.shell
        compare(shell.selectedIndex, 0)
        mouseClick(findChild(shell, "sidebarNav2"))
        compare(shell.selectedIndex, 2)
        const series = findChild(shell, "seriesSection")
        verify(series.visible)
        verify(!findChild(shell, "liveSection").visible)

        win.width = 600
        tryCompare(shell, "width", 600)
        verify(shell.bottomBar.visible)
        compare(shell.selectedIndex, 2)
        compare(findChild(shell, "seriesSection"), series)
        verify(series.visible)
        verify(findChild(shell.bottomBar, "barNav2").selected)

        mouseClick(findChild(shell.bottomBar, "barNav1"))
        compare(shell.selectedIndex, 1)
        win.width = 800
        tryCompare(shell, "width", 800)
        compare(shell.selectedIndex, 1)
        verify(findChild(shell, "sidebarNav1").selected)
        verify(findChild(shell, "moviesSection").visible)
    }

    // In the shell's own window, driven through the focus navigator: Down to Movies, Return selects it.
    function test_keyboardSelectsMoviesWithFocusedThenSelectedLook() {
        const win = openShell()
        FocusNavigator.install(win)
        const shell = win.shell
        const live = findChild(shell, "sidebarNav0")
        const movies = findChild(shell, "sidebarNav1")
        const press = (key) => {
            keyClick(key)
            verify(FocusNavigator.focusIsVisible(), "focus hidden after key " + key)
        }
        live.forceActiveFocus(Qt.TabFocusReason)
        verify(live.focusedLook)
        press(Qt.Key_Down)
        verify(movies.activeFocus)
        verify(movies.focusedLook)
        verify(!movies.selected)
        verify(!live.focusedLook)
        compare(findChild(movies, "navLabel").font.weight, Font.Bold)

        press(Qt.Key_Return)
        compare(shell.selectedIndex, 1)
        verify(movies.selected)

        press(Qt.Key_Down)
        verify(!movies.focusedLook)
        verify(movies.selected)
        compare(findChild(movies, "navLabel").font.weight, Font.Bold)
        compare(findChild(live, "navLabel").font.weight, Font.Medium)
        FocusNavigator.install(null)
    }

    function test_noPlaylistChipAndWaitingCardsWithoutAPlaylist() {
        const win = openShell()
        const shell = win.shell
        verify(!findChild(shell, "playlistChip").visible)
        const live = findChild(shell, "liveSection")
        verify(findChild(live, "waitingCard"))
        verify(!findChild(live, "sectionContent").visible)
        // Every section exists from the start, hidden ones included.
        verify(findChild(findChild(shell, "moviesSection"), "waitingCard"))
        verify(findChild(shell, "settingsSection"))
    }
}
