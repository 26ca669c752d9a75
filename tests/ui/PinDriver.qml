import QtQuick
import QtTest
import Orvane.State
import Orvane.Widgets

// Drives the PIN dialog the way a remote does: arrow keys between the keypad keys and Return on a key,
// through the focus navigator (the test installs it on its window).
QtObject {
    id: driver
    required property TestCase test
    // The test's AppRoot (the PIN dialog host lives in it).
    required property Item root
    readonly property KeyDriver keys: KeyDriver {
        test: driver.test
    }

    function dialog() {
        return test.findChild(root, "pinDialog")
    }
    function waitForDialog() {
        test.tryVerify(() => dialog() && dialog().opened, 3000)
        keys.settle()
        return dialog()
    }
    function controller() {
        return test.findChild(dialog(), "pinController")
    }
    // Types four digits, each by arrows from where the focus is, and waits until the dialog took them.
    function enter(pin) {
        for (const d of pin)
            keys.activate(test.findChild(dialog().contentItem, "key_" + d))
        const c = controller()
        if (c)
            test.tryVerify(() => !c.busy, 3000)
    }

    // Creates `pin` from the parental settings page (which must be open with no PIN yet), then closes it.
    function createPin(pin) {
        const page = test.findChild(root, "parentalSettingsScreen")
        test.tryVerify(() => test.findChild(page, "createPinButton").visible)
        keys.settle()
        keys.activate(test.findChild(page, "createPinButton"))
        waitForDialog()
        test.compare(test.findChild(dialog(), "pinTitle").text, "Create a 4-digit PIN")
        enter(pin)
        test.compare(test.findChild(dialog(), "pinTitle").text, "Confirm your PIN")
        enter(pin)
        test.tryVerify(() => AppState.hasPin, 5000)
    }
}
