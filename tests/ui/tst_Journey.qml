import QtQuick
import QtQuick.Window
import QtTest
import Orvane.App
import Orvane.State
import Orvane.L10n
import Orvane.Widgets

// The whole application by keyboard alone, through the focus navigator: arrow keys to move, Return to
// activate, Escape for back. After every key some visible control of the top layer has the focus. The steps
// share one profile and run in name order.
TestCase {
    id: testCase
    name: "Journey"
    when: windowShown
    visible: true // a TestCase is hidden by default; the navigator only counts what is shown
    width: 1000
    height: 700

    AppRoot {
        id: root
        anchors.fill: parent
    }

    KeyDriver {
        id: keys
        test: testCase
    }
    function holds(target) {
        return keys.holds(target)
    }
    function press(key) {
        keys.press(key)
    }
    function typeText(text) {
        keys.typeText(text)
    }
    function arrowTo(target) {
        keys.arrowTo(target)
    }
    function activate(target) {
        keys.activate(target)
    }
    function find(name) {
        return findChild(testCase.Window.contentItem, name)
    }
    function page() {
        return find("pages").currentItem
    }
    function inPage(name) {
        return findChild(page(), name)
    }
    // The page holding `name` is on top, its transition is over and it holds the focus.
    function waitForPage(name) {
        tryVerify(() => page() && !find("pages").busy && (page().objectName === name || inPage(name)), 5000,
                  "page " + name)
        tryVerify(() => holds(page()), 3000, "focus outside the page, on " + keys.describe(keys.focused()))
        keys.settle()
    }
    function waitForReturnTo(previous) {
        tryVerify(() => page() === previous && !find("pages").busy, 5000)
        tryVerify(() => holds(previous), 3000, "focus outside the page, on " + keys.describe(keys.focused()))
        keys.settle()
    }
    function waitForShell() {
        tryCompare(Navigator, "depth", 0)
        tryVerify(() => !find("pages").busy && !find("pages").visible, 5000)
        keys.settle()
    }
    function pinDialog() {
        const dialog = find("pinDialog")
        tryVerify(() => dialog.opened, 3000)
        keys.settle()
        return dialog
    }
    function enterPin(dialog, digits) {
        for (const d of digits)
            activate(findChild(dialog.contentItem, "key_" + d))
        const controller = findChild(dialog, "pinController")
        if (controller)
            tryVerify(() => !controller.busy, 3000)
    }

    function initTestCase() {
        FocusNavigator.install(testCase.Window.window)
        Harness.initialize()
    }
    function cleanupTestCase() {
        AppState.requestSetLocale("en")
    }

    function test_1_firstRunToShell() {
        tryCompare(AppState, "rootScreen", AppState.Disclaimer)
        const proceed = find("continueButton")
        tryVerify(() => proceed.activeFocus && proceed.visualFocus)
        press(Qt.Key_Return)
        tryCompare(AppState, "rootScreen", AppState.Shell)
        tryVerify(() => find("sidebar") && keys.focusIsOnControl())
        verify(find("sidebar").visible)

        // The sections by keys: each Return selects the focused one.
        activate(find("sidebarNav1"))
        compare(find("sidebar").parent.selectedIndex, 1)
        activate(find("sidebarNav3"))
        tryVerify(() => find("settingsSection").visible)
        compare(find("settingsTitle").text, "Settings")
    }

    function test_2_sources() {
        activate(find("sourcesRow"))
        waitForPage("emptyCard")
        const manager = page()
        verify(inPage("emptyCard").visible)

        // M3U by address: the empty form first, then a wrong scheme, then the address with blanks around.
        const address = Harness.serveM3u("/journey.m3u", 5)
        activate(inPage("emptyAddButton"))
        tryVerify(() => manager.addSheet.opened)
        tryVerify(() => holds(findChild(manager.addSheet.contentItem, "xtreamOption")))
        activate(findChild(manager.addSheet.contentItem, "m3uOption"))
        waitForPage("urlForm")
        verify(!manager.addSheet.visible)
        let form = page()
        activate(inPage("saveUrlButton"))
        compare(form.controller.urlNameError, "field_required")
        compare(form.controller.urlError, "field_required")
        arrowTo(inPage("urlNameField"))
        typeText("Kitchen")
        arrowTo(inPage("urlField"))
        typeText("ftp://example.com/a.m3u")
        activate(inPage("saveUrlButton"))
        compare(findChild(inPage("urlField"), "fieldError").text, "Enter a valid http:// or https:// URL")
        arrowTo(inPage("urlField"))
        keySequence(StandardKey.SelectAll)
        typeText("  " + address + " ")
        activate(inPage("saveUrlButton"))
        waitForReturnTo(manager)
        tryCompare(Toast, "message", "Source added successfully")
        compare(AppState.sources.length, 1)
        compare(AppState.activePlaylistName, "Kitchen")
        verify(Harness.waitIdle())
        verify(keys.focusIsOnControl())

        // M3U from a file: the system dialog cannot be keyed, so the picked file goes to the controller.
        const path = Harness.writeFile("Sport.M3U8", "#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/1.ts\n")
        activate(inPage("addSourceButton"))
        tryVerify(() => manager.addSheet.opened)
        activate(findChild(manager.addSheet.contentItem, "m3uOption"))
        waitForPage("urlForm")
        form = page()
        activate(inPage("fileTab"))
        verify(inPage("fileForm").visible)
        activate(inPage("saveFileButton"))
        compare(form.controller.fileNameError, "field_required")
        verify(form.controller.pickFile("file://" + path))
        compare(inPage("fileCardTitle").text, "Sport.M3U8")
        compare(inPage("fileNameField").text, "Sport")
        activate(inPage("saveFileButton"))
        waitForReturnTo(manager)
        compare(AppState.sources.length, 2)
        compare(AppState.activePlaylistName, "Sport")
        verify(!inPage("emptyCard").visible)
        verify(Harness.waitIdle())

        // Xtream with a wrong password: the error box and nothing saved; then saved offline with no request.
        Harness.serveXtream("user", "pass")
        activate(inPage("addSourceButton"))
        tryVerify(() => manager.addSheet.opened)
        activate(findChild(manager.addSheet.contentItem, "xtreamOption"))
        waitForPage("serverField")
        form = page()
        arrowTo(inPage("nameField"))
        typeText("Panel")
        arrowTo(inPage("serverField"))
        typeText(Harness.panelUrl.replace("http://", ""))
        arrowTo(inPage("usernameField"))
        typeText("user")
        arrowTo(inPage("passwordField"))
        typeText("wrong")
        compare(inPage("passwordField").input.echoMode, TextInput.Password)
        // The eye and the back arrow are named after what they do.
        compare(inPage("passwordEye").Accessible.name, "Show password")
        compare(inPage("backButton").Accessible.name, "Back")
        activate(inPage("passwordEye"))
        compare(inPage("passwordField").input.echoMode, TextInput.Normal)
        compare(inPage("passwordEye").Accessible.name, "Hide password")
        const box = inPage("errorBox")
        verify(!box.visible)
        activate(inPage("verifyButton"))
        tryVerify(() => box.visible, 5000)
        compare(inPage("errorText").text, "Could not verify server. Check credentials or use Save Offline.")
        verify(keys.focusIsOnControl())
        compare(page(), form)
        compare(AppState.sources.length, 2)
        compare(Harness.requestCount("login"), 1)
        activate(inPage("offlineButton"))
        waitForReturnTo(manager)
        compare(Harness.requestCount("login"), 1)
        compare(AppState.sources.length, 3)
        compare(AppState.sources[0].name, "Panel")
        verify(Harness.waitIdle())

        // Activate the older playlist from its card: the list is rebuilt and the focus stays on its card.
        const kitchen = AppState.sources.find(s => s.name === "Kitchen")
        activate(inPage("sourceCard_" + kitchen.id))
        compare(AppState.activePlaylistName, "Kitchen")
        verify(Harness.waitIdle())
        tryVerify(() => holds(inPage("sourceCard_" + kitchen.id)) && keys.focused().isActive, 5000)
        verify(keys.focusIsOnControl())

        // Delete it: cancel keeps it and the focus on its delete button, confirm removes it.
        const remove = findChild(inPage("sourceCard_" + kitchen.id), "deleteButton")
        activate(remove)
        tryVerify(() => manager.deleteDialog.opened)
        compare(manager.deleteDialog.title, "Kitchen")
        tryVerify(() => holds(find("cancelDelete")))
        press(Qt.Key_Return)
        tryVerify(() => !manager.deleteDialog.visible)
        compare(AppState.sources.length, 3)
        tryVerify(() => holds(remove))
        press(Qt.Key_Return)
        tryVerify(() => manager.deleteDialog.opened)
        activate(find("confirmDelete"))
        tryVerify(() => AppState.sources.length === 2, 5000)
        tryCompare(Toast, "message", "Source removed")
        verify(AppState.sources.every(s => s.name !== "Kitchen"))
        verify(AppState.activePlaylistName !== "")
        // The removed card's focus moves on to a control of the page (where depends on when the removal lands).
        tryVerify(() => keys.focusIsOnControl(), 5000, "on " + keys.describe(keys.focused()))
        verify(Harness.waitIdle())

        activate(inPage("backButton"))
        waitForShell()
        tryVerify(() => holds(find("sourcesRow")))
        compare(findChild(find("sourcesRow"), "rowSubtitle").text, "2")
    }

    function test_3_parental() {
        activate(find("parentalRow"))
        waitForPage("createPinButton")
        activate(inPage("createPinButton"))
        let dialog = pinDialog()
        compare(findChild(dialog, "pinTitle").text, "Create a 4-digit PIN")
        enterPin(dialog, "1254")
        compare(findChild(dialog, "pinTitle").text, "Confirm your PIN")
        enterPin(dialog, "1254")
        tryVerify(() => AppState.hasPin, 5000)
        tryCompare(Toast, "message", "PIN set. Adult categories are now locked.")
        tryVerify(() => !dialog.visible)
        tryVerify(() => holds(inPage("changePinButton"))) // in place of the create button, now hidden
        verify(keys.focusIsOnControl())
        activate(inPage("backButton"))
        waitForShell()

        // The page now asks for the PIN: five wrong ones start the cool-down, which the right one does not end.
        activate(find("parentalRow"))
        dialog = pinDialog()
        compare(findChild(dialog, "pinTitle").text, "Enter PIN")
        const error = findChild(dialog, "pinError")
        for (let attempt = 1; attempt <= 4; ++attempt) {
            enterPin(dialog, "0000")
            compare(error.text, "Incorrect PIN")
        }
        enterPin(dialog, "0000")
        compare(error.text, "Too many attempts. Try again in 60 s.")
        enterPin(dialog, "1254")
        verify(error.text.startsWith("Too many attempts. Try again in "))
        verify(!AppState.parentalUnlocked)
        press(Qt.Key_Escape)
        tryVerify(() => !dialog.visible)
        waitForShell()
        tryVerify(() => holds(find("parentalRow")))
        verify(keys.focusIsOnControl())
    }

    function chooseLanguage(code) {
        activate(find("languageRow"))
        const sheet = find("languageSheet")
        tryVerify(() => sheet.opened)
        keys.settle()
        activate(findChild(sheet.contentItem, "language_" + code))
        tryVerify(() => !sheet.visible)
        tryCompare(L10n, "language", code)
        tryVerify(() => holds(find("languageRow")))
        verify(keys.focusIsOnControl())
    }

    function test_4_germanThenArabic() {
        chooseLanguage("de")
        compare(AppState.locale, "de")
        compare(find("settingsTitle").text, "Einstellungen")
        compare(findChild(find("languageRow"), "rowSubtitle").text, "Deutsch")
        verify(!L10n.isRightToLeft)
        const sidebar = find("sidebar")
        compare(sidebar.mapToItem(root, 0, 0).x, 0)

        chooseLanguage("ar")
        verify(L10n.isRightToLeft)
        compare(find("settingsTitle").text, "الإعدادات")
        compare(findChild(find("sidebarNav0"), "navLabel").text, "البث المباشر")
        compare(sidebar.mapToItem(root, 0, 0).x, root.width - sidebar.width)
        verify(find("sections").mapToItem(root, 0, 0).x < sidebar.mapToItem(root, 0, 0).x)

        // Mirrored, the arrows follow the screen: Right goes to the sidebar, Left back to the rows and pages.
        activate(find("sidebarNav0"))
        compare(sidebar.parent.selectedIndex, 0)
        activate(find("sidebarNav3"))
        tryVerify(() => find("settingsSection").visible)
        activate(find("sourcesRow"))
        waitForPage("sourceRows")
        verify(inPage("backButton").mapToItem(root, 0, 0).x > root.width / 2) // the back button at the right
        activate(inPage("backButton"))
        waitForShell()
    }
}
