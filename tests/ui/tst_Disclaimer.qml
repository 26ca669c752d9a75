import QtQuick
import QtQuick.Window
import QtTest
import Orvane.App
import Orvane.State
import Orvane.L10n
import Orvane.Widgets

// First start on a fresh profile: the notice is the root, its language picker switches the interface at
// once, and Continue accepts. Tests run in name order; the one that accepts comes last.
TestCase {
    id: testCase
    name: "Disclaimer"
    when: windowShown
    visible: true // a TestCase is hidden by default; the screens need effective visibility
    width: 800
    height: 600

    Component {
        id: rootComponent
        AppRoot { width: 800; height: 600 }
    }

    property Item root: null
    property var screen: null

    KeyDriver {
        id: keys
        test: testCase
    }

    function initTestCase() {
        FocusNavigator.install(testCase.Window.window)
        Harness.initialize()
        compare(AppState.rootScreen, AppState.Disclaimer)
    }

    function init() {
        root = createTemporaryObject(rootComponent, this)
        screen = findChild(root, "disclaimerScreen")
        verify(screen)
        verify(!screen.readOnly)
    }

    function cleanup() {
        Navigator.closeAll()
        AppState.requestSetLocale("en")
        tryCompare(L10n, "language", "en")
    }

    function picker() {
        return findChild(screen, "languagePicker")
    }
    function pickerRow(code) {
        return findChild(picker().contentItem, "language_" + code)
    }
    function openPickerByMouse() {
        mouseClick(findChild(screen, "languageChip"))
        tryCompare(picker(), "opened", true)
    }
    function startX(item) {
        return item.mapToItem(root, 0, 0).x
    }

    function test_continueHasFocusAtOnce() {
        const button = findChild(screen, "continueButton")
        tryCompare(button, "activeFocus", true)
        compare(screen.initialFocusItem, button)
        verify(findChild(screen, "languageChip").visible)
        verify(!findChild(screen, "closeButton").visible)
    }

    // Keys only: up from Continue to the chip, open the picker, walk down to Deutsch, choose it.
    function test_keysPickGermanAndTheScreenFollows() {
        tryCompare(findChild(screen, "continueButton"), "activeFocus", true)
        const chip = findChild(screen, "languageChip")
        keys.arrowTo(chip)
        verify(chip.visualFocus)
        keys.press(Qt.Key_Return)
        tryCompare(picker(), "opened", true)
        compare(picker().title, "Select Language")
        // Unlike the settings sheet, it has no drag handle.
        verify(!findChild(picker().contentItem, "sheetHandle").visible)

        // The current language's row takes focus and carries the check.
        const english = pickerRow("en")
        tryCompare(english, "activeFocus", true)
        verify(english.current)
        verify(findChild(english, "rowCheck").visible)
        verify(!findChild(pickerRow("de"), "rowCheck").visible)

        keys.press(Qt.Key_Down) // Türkçe
        verify(pickerRow("tr").activeFocus)
        keys.press(Qt.Key_Down) // Deutsch
        verify(pickerRow("de").activeFocus)
        keys.press(Qt.Key_Return)

        tryCompare(L10n, "language", "de")
        tryCompare(picker(), "visible", false)
        compare(AppState.locale, "de")
        compare(findChild(screen, "continueButton").text, "Weiter")
        compare(findChild(screen, "legalLine").text,
                "Orvane enthält keine Medieninhalte. Du bist für die Playlists und Streams verantwortlich, die du hinzufügst.")
        compare(findChild(screen, "languageChipText").text, "Deutsch")
    }

    function test_arabicMirrorsTheScreen() {
        const logo = findChild(screen, "disclaimerLogo")
        const chip = findChild(screen, "languageChip")
        fuzzyCompare(startX(logo), 24, 1)
        verify(startX(chip) > 400)

        openPickerByMouse()
        mouseClick(pickerRow("ar"))
        tryCompare(L10n, "isRightToLeft", true)
        verify(root.LayoutMirroring.enabled)
        fuzzyCompare(startX(logo) + logo.width, 800 - 24, 1)
        verify(startX(chip) < 400)
        compare(findChild(screen, "continueButton").text, "متابعة")
        compare(findChild(screen, "languageChipText").text, "العربية")
    }

    // A language change while the sheet is open reaches the sheet too: its texts and its direction.
    function test_openSheetFollowsTheLanguage() {
        openPickerByMouse()
        const sheet = picker()
        const englishCheck = findChild(pickerRow("en"), "rowCheck")
        verify(englishCheck.mapToItem(pickerRow("en"), 0, 0).x > pickerRow("en").width / 2)

        AppState.requestSetLocale("ar")
        tryCompare(L10n, "isRightToLeft", true)
        verify(sheet.opened)
        compare(sheet.title, "اختر اللغة")
        verify(sheet.contentItem.LayoutMirroring.enabled)
        const arabic = pickerRow("ar")
        verify(arabic.current)
        const arabicCheck = findChild(arabic, "rowCheck")
        verify(arabicCheck.visible)
        verify(arabicCheck.mapToItem(arabic, 0, 0).x < arabic.width / 2)
        verify(!englishCheck.visible)
        // A Latin name still starts at the right edge, where the layout starts.
        const englishName = findChild(pickerRow("en"), "rowName")
        compare(englishName.effectiveHorizontalAlignment, Text.AlignRight)

        AppState.requestSetLocale("en")
        tryCompare(L10n, "isRightToLeft", false)
        compare(sheet.title, "Select Language")
        compare(englishName.effectiveHorizontalAlignment, Text.AlignLeft)
        verify(englishCheck.mapToItem(pickerRow("en"), 0, 0).x > pickerRow("en").width / 2)
    }

    // Opened from Settings: a close button instead of the chip, nothing to accept; closing changes nothing.
    function test_readOnlyPageClosesWithNothingChanged() {
        Navigator.open("Onboarding/DisclaimerScreen", { readOnly: true })
        const pages = findChild(root, "pages")
        tryCompare(pages, "depth", 1)
        const page = pages.currentItem
        verify(page.readOnly)
        compare(page.color, Qt.color("#08090D"))
        verify(!findChild(page, "languageChip").visible)
        verify(!findChild(page, "continueButton").visible)
        const close = findChild(page, "closeButton")
        verify(close.visible)
        compare(close.Accessible.name, "Close")
        compare(findChild(page, "legalLine").text,
                "Orvane includes no media content. You are responsible for the playlists and streams you add.")

        mouseClick(close)
        tryCompare(pages, "depth", 0)

        // The back action closes it too.
        Navigator.open("Onboarding/DisclaimerScreen", { readOnly: true })
        tryCompare(pages, "depth", 1)
        keys.settle()
        keys.press(Qt.Key_Escape)
        tryCompare(pages, "depth", 0)
        verify(!AppState.disclaimerAccepted)
        compare(AppState.rootScreen, AppState.Disclaimer)
    }

    // Last: accepting leaves the first-run screen for good.
    function test_zContinueAccepts() {
        tryCompare(findChild(screen, "continueButton"), "activeFocus", true)
        keys.press(Qt.Key_Return)
        tryCompare(AppState, "disclaimerAccepted", true)
        compare(AppState.rootScreen, AppState.Shell)
    }
}
