import QtQuick
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// Digits 1–9, then an empty slot, 0 and backspace, in phone order whatever the language. Arrow keys move
// between the keys.
Grid {
    id: keypad
    signal digit(int d)
    signal backspace()
    signal keyFocused(Item key)

    readonly property var labels: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", ""]
    readonly property int backspaceSlot: 11

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    columns: 3
    rowSpacing: 6

    function focusKey(slot) {
        const item = keys.itemAt(slot)
        if (item && item.enabled)
            item.forceActiveFocus(Qt.TabFocusReason)
    }
    // The nearest key from `slot` in the direction, skipping the empty slot; -1 at the edge.
    function neighbour(slot, dx, dy) {
        let col = slot % 3 + dx
        let row = Math.floor(slot / 3) + dy
        while (col >= 0 && col < 3 && row >= 0 && row < 4) {
            const next = row * 3 + col
            if (keys.itemAt(next).enabled)
                return next
            col += dx
            row += dy
        }
        return -1
    }

    Repeater {
        id: keys
        model: 12
        delegate: KeyButton {
            required property int index
            objectName: "key_" + (index === keypad.backspaceSlot ? "backspace" : keypad.labels[index] || "empty")
            enabled: index === keypad.backspaceSlot || keypad.labels[index] !== ""
            opacity: enabled ? 1 : 0
            label: keypad.labels[index]
            glyph: index === keypad.backspaceSlot ? Icons.backspace : ""
            accessibleName: L10n.tr("delete") + L10n.rebind
            onActiveFocusChanged: if (activeFocus) keypad.keyFocused(this)
            onClicked: index === keypad.backspaceSlot ? keypad.backspace() : keypad.digit(Number(label))
            Keys.onPressed: (event) => {
                const dx = event.key === Qt.Key_Left ? -1 : event.key === Qt.Key_Right ? 1 : 0
                const dy = event.key === Qt.Key_Up ? -1 : event.key === Qt.Key_Down ? 1 : 0
                if (dx === 0 && dy === 0)
                    return
                const next = keypad.neighbour(index, dx, dy)
                if (next >= 0) {
                    keypad.focusKey(next)
                    event.accepted = true
                }
            }
        }
    }
}
