import QtQuick
import QtQuick.Window
import QtTest
import Orvane.App
import Orvane.State
import Orvane.L10n
import Orvane.Widgets
import Orvane.Parental

TestCase {
    id: test
    name: "Pin"
    when: windowShown
    visible: true
    width: 800
    height: 600

    AppRoot {
        id: root
        anchors.fill: parent
    }
    PinDriver {
        id: driver
        test: test
        root: root
    }

    // A screen that opens a locked category only when the gate lets it.
    QtObject {
        id: caller
        property string selected: "news"
        function select(id, locked) {
            if (!locked)
                selected = id
            else
                ParentalGate.requestUnlock((ok) => { if (ok) caller.selected = id })
        }
    }

    function initTestCase() {
        FocusNavigator.install(test.Window.window)
        Harness.initialize()
    }

    function test_createWithKeysThenGateCancelKeepsSelection() {
        Navigator.open("Parental/ParentalSettingsScreen")
        tryVerify(() => findChild(root, "parentalSettingsScreen"))
        driver.createPin("1254")
        const page = findChild(root, "parentalSettingsScreen")
        tryCompare(Toast, "message", "PIN set. Adult categories are now locked.")
        tryVerify(() => findChild(page, "statusText").text === "Locked categories are hidden")
        verify(!AppState.parentalUnlocked)
        Navigator.back()
        tryVerify(() => !findChild(root, "parentalSettingsScreen"))

        // Cancelled with Escape: the previous selection stays, the session stays locked.
        caller.select("adult", true)
        driver.waitForDialog()
        compare(findChild(driver.dialog(), "pinTitle").text, "Enter PIN")
        driver.keys.press(Qt.Key_Escape)
        tryVerify(() => !driver.dialog())
        compare(caller.selected, "news")
        verify(!AppState.parentalUnlocked)

        // A wrong PIN keeps the dialog open with the error, the right one unlocks and selects.
        caller.select("adult", true)
        driver.waitForDialog()
        driver.enter("1111")
        compare(findChild(driver.dialog(), "pinError").text, "Incorrect PIN")
        compare(caller.selected, "news")
        driver.enter("1254")
        tryCompare(caller, "selected", "adult")
        verify(AppState.parentalUnlocked)

        // Unlocked: no dialog at all.
        caller.select("other", true)
        compare(caller.selected, "other")
        verify(!driver.dialog())
        AppState.lockParentalSession()
    }

    function test_forgotPinInTurkishShowsTheFixedTextAndCloses() {
        tryVerify(() => AppState.hasPin, 5000)
        L10n.language = "tr"
        let answer = null
        ParentalGate.requestVerify((ok) => { answer = ok })
        const dialog = driver.waitForDialog()
        const forgot = findChild(dialog, "pinDialogAction")
        compare(forgot.text, L10n.tr("pin_forgot"))
        driver.keys.activate(forgot)
        const alert = findChild(dialog, "pinForgotAlert")
        tryVerify(() => alert.opened)
        verify(findChild(alert, "pinForgotText").text.startsWith("Güvenlik nedeniyle"))
        compare(findChild(alert, "pinForgotOk").text, "Tamam")
        driver.keys.settle()
        driver.keys.activate(findChild(alert, "pinForgotOk"))
        tryVerify(() => answer === false, 3000)
        verify(!driver.dialog())
        verify(!AppState.parentalUnlocked)
        verify(AppState.hasPin)
        L10n.language = "en"
    }

    function test_forgotPinInEnglish() {
        tryVerify(() => AppState.hasPin, 5000)
        ParentalGate.requestVerify(() => {})
        const dialog = driver.waitForDialog()
        driver.keys.activate(findChild(dialog, "pinDialogAction"))
        const alert = findChild(dialog, "pinForgotAlert")
        tryVerify(() => alert.opened)
        verify(findChild(alert, "pinForgotText").text.startsWith("For security reasons"))
        compare(findChild(alert, "pinForgotOk").text, "OK")
        driver.keys.press(Qt.Key_Escape)
        tryVerify(() => !driver.dialog())
    }

    // Runs after the PIN exists: the page asks for it, then removing needs a confirmation.
    function test_settingsAskForThePinAndConfirmRemoval() {
        tryVerify(() => AppState.hasPin, 5000)
        // Cancelling the PIN closes the page.
        Navigator.open("Parental/ParentalSettingsScreen")
        tryVerify(() => findChild(root, "parentalSettingsScreen"))
        driver.waitForDialog()
        driver.keys.press(Qt.Key_Escape)
        tryVerify(() => !findChild(root, "parentalSettingsScreen"))
        compare(Navigator.depth, 0)

        Navigator.open("Parental/ParentalSettingsScreen")
        tryVerify(() => findChild(root, "parentalSettingsScreen"))
        const page = findChild(root, "parentalSettingsScreen")
        const content = findChild(page, "parentalContent")
        driver.waitForDialog()
        verify(!content.visible)
        driver.enter("1254")
        tryVerify(() => content.visible)
        // Access to the page only: the session stays locked.
        verify(!AppState.parentalUnlocked)
        compare(findChild(page, "statusText").text, "Locked categories are hidden")

        const remove = findChild(page, "removePinButton")
        const confirm = findChild(page, "removeConfirm")
        driver.keys.settle()
        driver.keys.activate(remove)
        tryVerify(() => confirm.opened)
        driver.keys.settle()
        driver.keys.press(Qt.Key_Escape)
        tryVerify(() => !confirm.visible)
        verify(AppState.hasPin)
        tryVerify(() => remove.activeFocus)

        driver.keys.press(Qt.Key_Return)
        tryVerify(() => confirm.opened)
        driver.keys.settle()
        driver.keys.activate(findChild(page, "removeConfirmButton"))
        tryVerify(() => !AppState.hasPin, 5000)
        tryVerify(() => findChild(page, "createPinButton").visible)
        tryVerify(() => findChild(page, "createPinButton").activeFocus) // the removed buttons' focus moves on
        Navigator.back()
        tryVerify(() => !findChild(root, "parentalSettingsScreen"))
    }
}
