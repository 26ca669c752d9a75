import QtQuick
import QtQuick.Window
import QtTest
import Orvane.App
import Orvane.State
import Orvane.Widgets

// By keys alone over the real root: every page and sheet the shell opens, closed with Escape, hands the
// focus back to the control that opened it, with its focus look shown.
TestCase {
    id: testCase
    name: "PageReturnFocus"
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
    function shell() {
        return find("sections").parent
    }
    // The control that holds the focus shows it: a control's own ring, or the look of a list's current row.
    function focusShown() {
        const item = keys.focused()
        if (!FocusNavigator.focusIsVisible() || !item)
            return false
        if (item.visualFocus !== undefined)
            return item.visualFocus
        return true
    }

    function initTestCase() {
        FocusNavigator.install(testCase.Window.window)
        Harness.initialize()
        AppState.requestAcceptDisclaimer()
        tryCompare(AppState, "rootScreen", AppState.Shell, 5000)
        Harness.serveXtream("user", "pass", 12, 12, 4)
        Harness.addXtreamAccount("user", "pass")
        tryVerify(() => find("sidebar"), 5000)
        keys.settle()
    }
    function cleanupTestCase() {
        FocusNavigator.install(null)
        Navigator.closeAll()
    }

    function test_escapeReturnsFocusToTheOpener_data() {
        return [
            { tag: "playlist manager", section: 0, opener: "playlistChipButton", page: true },
            { tag: "guide", section: 0, opener: "guideButton", page: true },
            { tag: "movie detail", section: 1, opener: "posterGrid", page: true },
            { tag: "series detail", section: 2, opener: "posterGrid", page: true },
            { tag: "playlists from settings", section: 3, opener: "sourcesRow", page: true },
            { tag: "parental page", section: 3, opener: "parentalRow", page: true },
            { tag: "player settings", section: 3, opener: "playerRow", page: false },
            { tag: "language sheet", section: 3, opener: "languageRow", page: false },
            { tag: "legal notice", section: 3, opener: "legalRow", page: true },
        ]
    }
    function test_escapeReturnsFocusToTheOpener(data) {
        shell().selectTab(data.section)
        const section = find(["liveSection", "moviesSection", "seriesSection", "settingsSection"][data.section])
        tryVerify(() => section.visible)
        const opener = findChild(section, data.opener) || find(data.opener)
        verify(opener, data.opener)
        if (opener.count !== undefined)
            tryVerify(() => opener.count > 0, 5000)
        keys.arrowTo(opener)
        const focusedBefore = keys.focused()
        keys.press(Qt.Key_Return)
        if (data.page) {
            tryVerify(() => Navigator.depth === 1 && !find("pages").busy, 5000)
        } else {
            tryVerify(() => !keys.holds(section), 5000, "nothing opened")
        }
        keys.settle()
        keys.press(Qt.Key_Escape)
        tryVerify(() => Navigator.depth === 0 && !find("pages").busy && !find("pages").visible, 5000)
        tryVerify(() => keys.focused() === focusedBefore, 3000, "focus on " + keys.describe(keys.focused()))
        tryVerify(() => focusShown(), 3000, "focus not shown on " + keys.describe(keys.focused()))
    }
}
