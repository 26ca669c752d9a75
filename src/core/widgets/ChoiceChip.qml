import QtQuick
import QtQuick.Templates as T
import Orvane.Theme

// Selectable chip: brand fill with a white label when selected, raised surface otherwise; 1 px hairline,
// 2.5 px light border while it has key focus.
T.Button {
    id: control
    property bool selected: false

    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: 38
    leftPadding: 16
    rightPadding: 16
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checked: selected
    Accessible.checkable: true

    contentItem: Text {
        text: control.text
        color: control.selected ? Theme.white : Theme.text
        font.pixelSize: 14
        font.weight: control.selected ? Font.Bold : Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: Theme.chipRadius
        color: control.selected ? Theme.brand : Theme.raised
        border.width: control.visualFocus ? Theme.focusBorder : 1
        border.color: control.visualFocus ? Theme.focusBorderColor : Theme.hairline
        Behavior on color { ColorAnimation { duration: Theme.componentMs } }
    }
}
