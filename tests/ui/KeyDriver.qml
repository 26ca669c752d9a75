import QtQuick
import QtTest
import QtQuick.Templates as T
import Orvane.Widgets

// Drives a test's window the way a keyboard or a remote does, through the focus navigator: arrow keys to
// move, Return to activate. After every key a visible, enabled control of the top layer must have the focus.
QtObject {
    required property TestCase test

    function focused() {
        return test.Window.window.activeFocusItem
    }
    function describe(item) {
        return item ? (item.objectName || item.parent && item.parent.objectName || String(item)) : "nothing"
    }
    // The focus is visible and on something keys act on: a focus stop (a control, or a list that is one), the
    // current row of such a list or a control inside it, a field's input, or a page that takes keys itself;
    // never a plain container such as a page's or a popup's root.
    function focusIsOnControl() {
        const item = focused()
        if (!item || !FocusNavigator.focusIsVisible())
            return false
        if (item.activeFocusOnTab || item.keysFirst === true)
            return true
        if (item instanceof TextInput || item instanceof TextEdit)
            return item.parent && item.parent.activeFocusOnTab
        for (let view = item.parent; view; view = view.parent) {
            if (view instanceof ListView || view instanceof GridView) {
                const current = view.currentItem
                let inCurrent = false
                for (let i = item; i && i !== view; i = i.parent)
                    inCurrent = inCurrent || i === current
                return view.activeFocusOnTab && inCurrent && (item === current || item instanceof T.Control)
            }
        }
        return false
    }
    // `target` is focused itself or holds the focus (a field's input).
    function holds(target) {
        for (let item = focused(); item; item = item.parent) {
            if (item === target)
                return true
        }
        return false
    }
    // After a key the focus may move on once more (a page or popup that opens gives it to its first control
    // when that is shown): wait for it to land on a control, as a user would see it.
    function press(key, modifiers) {
        test.keyClick(key, modifiers === undefined ? Qt.NoModifier : modifiers)
        test.tryVerify(() => focusIsOnControl(), 5000, "focus hidden after key " + key + ", on " + describe(focused()))
    }
    function typeText(text) {
        for (const c of text) {
            test.keyClick(c)
            test.verify(focusIsOnControl(), "focus hidden after typing " + c + ", on " + describe(focused()))
        }
    }
    function sceneRect(item) {
        return item.mapToItem(null, 0, 0, item.width, item.height)
    }
    // Walks to `target` with arrow keys: along the row when it shares one with the focus, along the column
    // when it shares that, else sideways first, and up or down once sideways leads back to where it was. An
    // arrow that moves nothing is tried on the other axis; when that moves nothing either, the keys cannot
    // reach the target and the step fails.
    function arrowTo(target) {
        test.verify(target, "no target")
        const visited = []
        let sidewaysFirst = true
        for (let step = 0; step < 30 && !holds(target); ++step) {
            const from = focused()
            visited.push(from)
            const a = sceneRect(from)
            const b = sceneRect(target)
            const sameRow = a.y < b.y + b.height && b.y < a.y + a.height
            const sameColumn = a.x < b.x + b.width && b.x < a.x + a.width
            const horizontal = b.x > a.x ? Qt.Key_Right : Qt.Key_Left
            const vertical = b.y > a.y ? Qt.Key_Down : Qt.Key_Up
            const first = sameRow || (!sameColumn && sidewaysFirst) ? horizontal : vertical
            press(first)
            if (focused() === from && !sameRow && !sameColumn)
                press(first === horizontal ? vertical : horizontal)
            test.verify(focused() !== from, "stuck on " + describe(from) + " on the way to " + describe(target))
            if (visited.indexOf(focused()) >= 0)
                sidewaysFirst = !sidewaysFirst
        }
        test.verify(holds(target), "did not reach " + describe(target) + ", on " + describe(focused()))
    }
    function activate(target) {
        arrowTo(target)
        press(Qt.Key_Return)
    }
    // Waits until the navigator has put the focus on a visible control (after a page or popup opened).
    function settle() {
        test.tryVerify(() => focusIsOnControl(), 5000, "focus hidden, on " + describe(focused()))
    }
}
