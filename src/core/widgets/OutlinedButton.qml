import QtQuick
import QtQuick.Templates as T
import Orvane.Theme

// Outlined button: 1 px strong hairline, 2.5 px light border while it has key focus.
T.Button {
    id: control
    property string glyph: ""

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Theme.outlinedButtonHeight
    leftPadding: 20
    rightPadding: 20
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Icon {
                visible: control.glyph !== ""
                glyph: control.glyph
                size: 19
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: control.text
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                width: Math.min(implicitWidth, control.availableWidth - (control.glyph !== "" ? 27 : 0))
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        radius: Theme.buttonRadius
        color: control.down ? Theme.press : control.hovered ? Theme.hover : "transparent"
        opacity: control.enabled ? 1 : 0.45
        border.width: control.visualFocus ? Theme.focusBorder : 1
        border.color: control.visualFocus ? Theme.focusBorderColor : Theme.strongHairline
    }
}
