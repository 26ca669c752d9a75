import QtQuick
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.Widgets

// Outlined button with a heart: filled in the focus accent while the item is a favourite. Without text it
// is the round icon-only form.
T.Button {
    id: control
    property bool favorite: false
    readonly property bool round: text === ""

    implicitWidth: round ? 44 : Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: round ? 44 : Theme.outlinedButtonHeight
    leftPadding: round ? 0 : 18
    rightPadding: round ? 0 : 18
    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.checked: favorite

    contentItem: Item {
        // From the label's natural width, not its clipped one, which itself follows the button's width.
        implicitWidth: control.round ? 20 : 28 + label.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Icon {
                glyph: control.favorite ? Icons.favorite : Icons.favoriteBorder
                size: 20
                color: control.favorite ? Theme.brandHighlight : Theme.text
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                visible: !control.round
                text: control.text
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                width: Math.min(implicitWidth, control.availableWidth - 28)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        radius: control.round ? height / 2 : Theme.buttonRadius
        color: control.down ? Theme.press : control.hovered ? Theme.hover : "transparent"
        border.width: control.visualFocus ? Theme.focusBorder : 1
        border.color: control.visualFocus ? Theme.focusBorderColor : Theme.strongHairline
        Behavior on border.color { ColorAnimation { duration: Theme.componentMs } }
    }
}
