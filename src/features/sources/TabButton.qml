import QtQuick
import QtQuick.Templates as T
import Orvane.Theme

// One tab of a tab bar: the selected one is underlined in the brand colour.
T.AbstractButton {
    id: tab
    property bool selected: false

    implicitHeight: 46
    implicitWidth: label.implicitWidth + 32
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.selected: selected

    contentItem: Text {
        id: label
        text: tab.text
        color: tab.selected ? Theme.text : Theme.muted
        font.pixelSize: Theme.titleSize
        font.weight: tab.selected ? Font.Bold : Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: Theme.chipRadius
        color: tab.down ? Theme.press : tab.hovered ? Theme.hover : "transparent"
        border.width: tab.visualFocus ? Theme.focusBorder : 0
        border.color: Theme.focusBorderColor
        Rectangle {
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 16
            height: 3
            radius: 1.5
            color: Theme.brand
            visible: tab.selected
        }
    }
}
