import QtQuick
import QtQuick.Templates as T
import Orvane.Theme

// Borderless text action; shows the 2.5 px light border while it has key focus.
T.Button {
    id: control
    property color textColor: Theme.brandHighlight

    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: 44
    leftPadding: 14
    rightPadding: 14
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Text {
        text: control.text
        color: control.textColor
        font.pixelSize: 14
        font.weight: Font.DemiBold
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 12
        color: control.down ? Theme.press : control.hovered ? Theme.hover : "transparent"
        border.width: control.visualFocus ? Theme.focusBorder : 0
        border.color: Theme.focusBorderColor
    }
}
