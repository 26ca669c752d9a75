import QtQuick
import QtTest
import Orvane.State
import Orvane.Widgets

// Drives the PIN dialog the way a remote does: arrow keys between the keypad keys and Enter on a key.
QtObject {
    required property TestCase test
    // The test's AppRoot (the PIN dialog host lives in it).
    required property Item root

    function dialog() {
        return test.findChild(root, "pinDialog")
    }
    function waitForDialog() {
        test.tryVerify(() => dialog() && dialog().opened, 3000)
        return dialog()
    }
    function controller() {
        return test.findChild(dialog(), "pinController")
    }
    // The key that has focus: the dialog puts it on "1" when it opens.
    function focusedKey() {
        return test.Window.window.activeFocusItem
    }
    // Moves focus to the key for `digit` with arrows from where it is, then presses Enter.
    function press(digit) {
        const target = digit === "0" ? [3, 1] : [Math.floor((Number(digit) - 1) / 3), (Number(digit) - 1) % 3]
        for (let i = 0; i < 6; ++i) {
            const name = focusedKey().objectName
            const current = name === "key_0" ? [3, 1] : name === "key_backspace" ? [3, 2]
                          : [Math.floor((Number(name.slice(4)) - 1) / 3), (Number(name.slice(4)) - 1) % 3]
            if (current[0] === target[0] && current[1] === target[1])
                break
            // The bottom row has an empty slot under 7: leave it upwards first, reach it by column first.
            const rowFirst = current[0] === 3 || current[1] === target[1]
            if (rowFirst && current[0] !== target[0])
                test.keyClick(current[0] < target[0] ? Qt.Key_Down : Qt.Key_Up)
            else
                test.keyClick(current[1] < target[1] ? Qt.Key_Right : Qt.Key_Left)
        }
        test.compare(focusedKey().objectName, "key_" + digit)
        test.keyClick(Qt.Key_Return)
    }
    // Types four digits and waits until the dialog took them.
    function enter(pin) {
        for (const d of pin)
            press(d)
        const c = controller()
        if (c)
            test.tryVerify(() => !c.busy, 3000)
    }

    // Creates `pin` from the parental settings page (which must be open with no PIN yet), then closes it.
    function createPin(pin) {
        const page = test.findChild(root, "parentalSettingsScreen")
        test.tryVerify(() => test.findChild(page, "createPinButton").visible)
        const button = test.findChild(page, "createPinButton")
        button.forceActiveFocus(Qt.TabFocusReason)
        test.keyClick(Qt.Key_Space)
        waitForDialog()
        test.compare(test.findChild(dialog(), "pinTitle").text, "Create a 4-digit PIN")
        enter(pin)
        test.compare(test.findChild(dialog(), "pinTitle").text, "Confirm your PIN")
        enter(pin)
        test.tryVerify(() => AppState.hasPin, 5000)
    }
}
