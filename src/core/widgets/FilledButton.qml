import QtQuick
import QtQuick.Templates as T
import Orvane.Theme

// Brand-filled button; `danger` fills it with the error colour. A 2.5 px light border while it has key focus.
T.Button {
    id: control
    property string glyph: ""
    property bool danger: false
    property bool busy: false

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Theme.filledButtonHeight
    leftPadding: 22
    rightPadding: 22
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Item {
        // From the label's natural width, not its clipped one, which itself follows the button's width.
        implicitWidth: (control.glyph !== "" || control.busy ? 28 : 0) + label.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Icon {
                visible: control.glyph !== "" && !control.busy
                glyph: control.glyph
                size: 20
                color: Theme.white
                anchors.verticalCenter: parent.verticalCenter
            }
            Spinner {
                visible: control.busy
                running: control.busy
                size: 18
                color: Theme.white
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                text: control.text
                textFormat: Text.PlainText
                color: Theme.white
                font.pixelSize: 15
                font.weight: Font.Bold
                elide: Text.ElideRight
                width: Math.min(implicitWidth, control.availableWidth - (control.glyph !== "" || control.busy ? 28 : 0))
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        radius: Theme.buttonRadius
        color: control.danger ? Theme.error : Theme.brand
        opacity: control.enabled ? 1 : 0.45
        border.width: control.visualFocus ? Theme.focusBorder : 0
        border.color: Theme.focusBorderColor
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.down ? Theme.press : control.hovered ? Theme.hover : "transparent"
        }
    }
}
