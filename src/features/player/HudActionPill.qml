import QtQuick
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.Widgets

// Pill of the HUD's action row: a 16 px icon and a short label. Focused: tinted accent fill and a 2 px accent
// border; else a dark fill with a 1 px light border.
T.Button {
    id: control
    property string glyph: ""

    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    implicitHeight: 38
    leftPadding: 14
    rightPadding: 16
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 7
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: control.glyph
                size: 16
                color: control.visualFocus ? Theme.brandHighlight : Theme.text
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
    }
    background: Rectangle {
        radius: height / 2
        color: control.visualFocus ? Theme.focusFill : Theme.alpha(Theme.background, 0.62)
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Theme.brand : Theme.strongHairline
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.down ? Theme.press : control.hovered ? Theme.hover : "transparent"
        }
    }
}
