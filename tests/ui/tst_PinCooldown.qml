import QtQuick
import QtQuick.Window
import QtTest
import Orvane.App
import Orvane.State
import Orvane.Widgets
import Orvane.Parental

TestCase {
    id: test
    name: "PinCooldown"
    when: windowShown
    visible: true
    width: 480
    height: 360

    AppRoot {
        id: root
        anchors.fill: parent
    }
    PinDriver {
        id: driver
        test: test
        root: root
    }

    function test_fiveWrongPinsStartACooldownThatTheRightPinDoesNotEnd() {
        FocusNavigator.install(test.Window.window)
        Harness.initialize()
        Navigator.open("Parental/ParentalSettingsScreen")
        tryVerify(() => findChild(root, "parentalSettingsScreen"))
        driver.createPin("2580")
        Navigator.back()

        let answer = null
        ParentalGate.requestUnlock((ok) => { answer = ok })
        const dialog = driver.waitForDialog()
        // The whole dialog fits the smallest window.
        verify(dialog.height <= test.height)
        const error = findChild(dialog, "pinError")
        for (let attempt = 1; attempt <= 4; ++attempt) {
            driver.enter("0000")
            compare(error.text, "Incorrect PIN")
            compare(driver.controller().enteredCount, 0)
        }
        driver.enter("0000")
        compare(error.text, "Too many attempts. Try again in 60 s.")
        driver.enter("2580")
        verify(error.text.startsWith("Too many attempts. Try again in "))
        verify(dialog.opened)
        verify(!AppState.parentalUnlocked)

        driver.keys.press(Qt.Key_Escape)
        tryVerify(() => answer === false)
        verify(!AppState.parentalUnlocked)
    }
}
