import QtQuick
import QtQuick.Window
import QtTest
import Orvane.Widgets
import Orvane.Settings
import Orvane.State
import Orvane.L10n

// The settings section on a fresh profile: rows read the state, sheets change it at once.
TestCase {
    id: testCase
    name: "Settings"
    when: windowShown
    visible: true // a TestCase is hidden by default; the screens need effective visibility
    width: 800
    height: 600

    // Mirrored from its root, as the application's root does.
    Component {
        id: settingsComponent
        Item {
            width: 800
            height: 600
            LayoutMirroring.enabled: L10n.isRightToLeft
            LayoutMirroring.childrenInherit: true
            SettingsScreen { objectName: "settings"; anchors.fill: parent }
        }
    }

    property Item screen: null

    KeyDriver {
        id: keys
        test: testCase
    }

    function initTestCase() {
        FocusNavigator.install(testCase.Window.window)
        Harness.initialize()
    }
    function init() {
        screen = findChild(createTemporaryObject(settingsComponent, this), "settings")
        verify(screen)
        // Laid out before the arrows look for neighbours, which start on the first row as from the shell.
        waitForRendering(screen)
        row("sourcesRow").forceActiveFocus(Qt.TabFocusReason)
    }
    function cleanup() {
        AppState.requestSetLocale("en")
        tryCompare(L10n, "language", "en")
    }

    function row(name) {
        return findChild(screen, name)
    }
    function subtitle(name) {
        return findChild(row(name), "rowSubtitle").text
    }
    function sheet(name) {
        return findChild(screen, name)
    }
    // By keys: the arrows to the row, then the activation key.
    function activate(name) {
        keys.settle()
        keys.activate(row(name))
    }
    function inSheet(sheetName, name) {
        return findChild(sheet(sheetName).contentItem, name)
    }

    function test_rowsReadTheState() {
        compare(findChild(screen, "settingsTitle").text, "Settings")
        compare(subtitle("sourcesRow"), "0")
        compare(subtitle("languageRow"), "English")
        compare(subtitle("parentalRow"), "Protect selected categories with a 4-digit PIN")
        compare(subtitle("playerRow"), "Hardware decoding, subtitles & Picture-in-Picture")
        compare(subtitle("legalRow"), "Orvane: M3U & Video Player")
        compare(subtitle("versionRow"), "1.2.1")
        compare(row("sourcesRow").Accessible.name, "Playlists & Sources, 0")
        for (const name of ["sourcesRow", "languageRow", "parentalRow", "playerRow", "legalRow"])
            verify(findChild(row(name), "rowChevron").visible, name)
        verify(!findChild(row("versionRow"), "rowChevron").visible)

        // Wide window: 32 at the sides, 26 on top.
        const content = findChild(screen, "settingsContent")
        compare(content.width, 800 - 64)
        compare(content.y, 26)
    }

    // Margins follow the window: 20 at the sides and 16 on top below 720.
    function test_narrowWindowMargins() {
        const window = screen.Window.window
        const wasWidth = window.width
        window.width = 600
        const content = findChild(screen, "settingsContent")
        tryCompare(content, "y", 16)
        compare(content.width, 800 - 40)
        window.width = wasWidth
        tryCompare(content, "y", 26)
    }

    // Closing a sheet by the back action leaves focus on the row that opened it.
    function test_focusReturnsToTheRowAfterASheet() {
        activate("playerRow")
        const prefs = sheet("playerPrefsSheet")
        tryCompare(prefs, "opened", true)
        keys.settle()
        keys.press(Qt.Key_Escape)
        tryCompare(prefs, "visible", false)
        verify(row("playerRow").activeFocus)
        verify(row("playerRow").visualFocus)

        activate("languageRow")
        const languages = sheet("languageSheet")
        tryCompare(languages, "opened", true)
        keys.settle()
        keys.press(Qt.Key_Escape)
        tryCompare(languages, "visible", false)
        verify(row("languageRow").visualFocus)
    }

    // Down walks the rows in order and stops at the last one: the Version row, which a click does not reach
    // either, is no stop.
    function test_versionRowTakesNoFocus() {
        keys.settle()
        verify(row("sourcesRow").activeFocus)
        verify(row("sourcesRow").visualFocus)
        const order = ["languageRow", "parentalRow", "playerRow", "legalRow"]
        for (const name of order) {
            keys.press(Qt.Key_Down)
            verify(row(name).activeFocus, name)
        }
        keys.press(Qt.Key_Down)
        verify(row("legalRow").activeFocus)
        verify(!row("versionRow").activeFocusOnTab)

        mouseClick(row("versionRow"))
        verify(!row("versionRow").activeFocus)
        verify(!sheet("languageSheet").visible && !sheet("playerPrefsSheet").visible)
    }

    function test_aspectChipSelectsAtOnceAndSheetStays() {
        compare(AppState.defaultAspect, "fit")
        activate("playerRow")
        const prefs = sheet("playerPrefsSheet")
        tryCompare(prefs, "opened", true)
        compare(prefs.title, "Video Player & PiP")
        verify(inSheet("playerPrefsSheet", "aspect_fit").selected)
        compare(inSheet("playerPrefsSheet", "aspect_fit").text, "Fit")
        compare(inSheet("playerPrefsSheet", "aspect_fill").text, "Fill")

        const fourThree = inSheet("playerPrefsSheet", "aspect_4:3")
        mouseClick(fourThree)
        tryCompare(fourThree, "selected", true)
        compare(AppState.defaultAspect, "4:3")
        verify(!inSheet("playerPrefsSheet", "aspect_fit").selected)
        verify(prefs.opened)

        prefs.close()
        tryCompare(prefs, "visible", false)
        mouseClick(row("playerRow"))
        tryCompare(prefs, "opened", true)
        verify(inSheet("playerPrefsSheet", "aspect_4:3").selected)
        prefs.close()
        tryCompare(prefs, "visible", false)
    }

    function test_resumeSwitchFollowsTheState() {
        activate("playerRow")
        const prefs = sheet("playerPrefsSheet")
        tryCompare(prefs, "opened", true)
        const resume = inSheet("playerPrefsSheet", "resumeSwitch")
        tryCompare(resume, "activeFocus", true)
        const before = AppState.autoResume
        compare(resume.checked, before)

        keys.press(Qt.Key_Return)
        tryCompare(AppState, "autoResume", !before)
        compare(resume.checked, !before)
        // Still bound to the state after the toggle.
        mouseClick(resume)
        tryCompare(AppState, "autoResume", before)
        compare(resume.checked, before)
        prefs.close()
        tryCompare(prefs, "visible", false)
    }

    function test_turkishChoiceTranslatesTheScreen() {
        activate("languageRow")
        const languages = sheet("languageSheet")
        tryCompare(languages, "opened", true)
        compare(languages.title, "Select Language")
        const english = inSheet("languageSheet", "language_en")
        tryCompare(english, "activeFocus", true)
        verify(findChild(english, "rowCheck").visible)

        const turkish = inSheet("languageSheet", "language_tr")
        compare(turkish.Accessible.name, "Türkçe, Turkish")
        keys.activate(turkish)

        tryCompare(languages, "visible", false)
        tryCompare(L10n, "language", "tr")
        compare(subtitle("languageRow"), "Türkçe")
        compare(findChild(screen, "settingsTitle").text, "Ayarlar")
        compare(findChild(row("languageRow"), "rowTitle").text, "Dil")
    }

    // Under Arabic the chevrons point the other way and the icon boxes move to the right.
    function test_arabicMirrorsRowsAndChevrons() {
        const chevron = findChild(row("sourcesRow"), "rowChevron")
        const ltrGlyph = chevron.text
        verify(chevron.mapToItem(row("sourcesRow"), 0, 0).x > row("sourcesRow").width / 2)
        AppState.requestSetLocale("ar")
        tryCompare(L10n, "isRightToLeft", true)
        verify(chevron.mapToItem(row("sourcesRow"), 0, 0).x < row("sourcesRow").width / 2)
        verify(chevron.text !== ltrGlyph)
    }
}
