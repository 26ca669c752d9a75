import QtQuick
import QtQuick.Templates as T
import Orvane.Theme

// Keypad key: a 56 px round target centred in a 72 × 56 cell. With `label` a digit on a raised disc with
// a hairline; with `glyph` only the icon, muted, without fill.
T.AbstractButton {
    id: key
    property string label: ""
    property string glyph: ""
    // What a screen reader says for an icon-only key.
    property string accessibleName: ""

    implicitWidth: 72
    implicitHeight: 56
    Accessible.role: Accessible.Button
    Accessible.name: label !== "" ? label : accessibleName

    contentItem: Item {}
    background: Item {
        Rectangle {
            id: disc
            anchors.centerIn: parent
            width: 56
            height: 56
            radius: 28
            color: key.label !== "" ? (key.down ? Qt.lighter(Theme.raised, 1.3) : Theme.raised) : "transparent"
            border.width: key.visualFocus ? Theme.focusBorder : key.label !== "" ? 1 : 0
            border.color: key.visualFocus ? Theme.focusBorderColor : Theme.hairline
            Behavior on border.color { ColorAnimation { duration: Theme.componentMs } }

            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: key.down ? Theme.press : key.hovered ? Theme.hover : "transparent"
            }
            Text {
                anchors.centerIn: parent
                visible: key.label !== ""
                text: key.label
                color: Theme.text
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            Icon {
                anchors.centerIn: parent
                visible: key.glyph !== ""
                glyph: key.glyph
                size: 22
                color: Theme.muted
            }
        }
    }
}
