import QtQuick
import QtQuick.Window
import QtTest
import Orvane.App
import Orvane.State
import Orvane.Widgets
import Orvane.Parental

// The PIN dialog and the parental page by keyboard: a held OK key, digits typed on the keyboard, and the
// way down from the PIN buttons.
TestCase {
    id: test
    name: "PinKeys"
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

    function initTestCase() {
        FocusNavigator.install(test.Window.window)
        Harness.storeGuideSource(1)
        Harness.initialize()
        Navigator.open("Parental/ParentalSettingsScreen")
        tryVerify(() => findChild(root, "parentalSettingsScreen"))
        driver.createPin("2580")
        Navigator.back()
        tryVerify(() => !findChild(root, "parentalSettingsScreen"))
    }

    function test_heldOkPressesADigitOnce() {
        let answer = null
        ParentalGate.requestVerify((ok) => { answer = ok })
        const dialog = driver.waitForDialog()
        const one = findChild(dialog.contentItem, "key_1")
        tryVerify(() => one.activeFocus)
        Harness.holdKey(one, Qt.Key_Return, 25)
        compare(driver.controller().enteredCount, 1)
        // Pressed again, it enters the next digit.
        driver.keys.press(Qt.Key_Return)
        compare(driver.controller().enteredCount, 2)
        // A digit key held on a keyboard or a remote enters its digit once as well.
        Harness.holdKey(one, Qt.Key_7, 25, "7")
        compare(driver.controller().enteredCount, 3)
        compare(findChild(dialog, "pinError").text, "")
        driver.keys.press(Qt.Key_Escape)
        tryVerify(() => answer === false)
    }

    function test_keyboardDigitsEnterThePinAndDownLeavesThePinButtons() {
        Navigator.open("Parental/ParentalSettingsScreen")
        tryVerify(() => findChild(root, "parentalSettingsScreen"))
        const page = findChild(root, "parentalSettingsScreen")
        driver.waitForDialog()
        // Main row and numeric keypad; Backspace takes the wrong digit back.
        keyClick(Qt.Key_2)
        keyClick(Qt.Key_7)
        compare(driver.controller().enteredCount, 2)
        keyClick(Qt.Key_Backspace)
        compare(driver.controller().enteredCount, 1)
        keyClick(Qt.Key_5, Qt.KeypadModifier)
        keyClick(Qt.Key_8, Qt.KeypadModifier)
        keyClick(Qt.Key_0)
        tryVerify(() => findChild(page, "parentalContent").visible, 3000)
        verify(!driver.dialog())

        const change = findChild(page, "changePinButton")
        driver.keys.settle()
        driver.keys.arrowTo(change)
        driver.keys.press(Qt.Key_Down)
        verify(driver.keys.focused().objectName.startsWith("kindChip_"),
               "Down from Change PIN reached " + driver.keys.describe(driver.keys.focused()))

        // The switch of the row below follows the stored lock.
        const lockSwitch = findChild(findChild(page, "lockRow_1"), "lockSwitch")
        verify(!lockSwitch.checked)
        driver.keys.activate(lockSwitch)
        tryVerify(() => lockSwitch.checked, 3000)
        driver.keys.press(Qt.Key_Return)
        tryVerify(() => !lockSwitch.checked, 3000)
        Navigator.back()
        tryVerify(() => !findChild(root, "parentalSettingsScreen"))
    }
}
