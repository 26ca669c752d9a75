import QtQuick
import QtQuick.Templates as T
import Orvane.Theme

// One season of the strip: filled with the brand colour and bordered in the focus accent when selected,
// dark with a faint border otherwise. The focus outline comes from the FocusRing around it.
T.Button {
    id: control
    property bool selected: false

    implicitWidth: label.implicitWidth + leftPadding + rightPadding
    implicitHeight: 40
    leftPadding: 18
    rightPadding: 18
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected

    contentItem: Text {
        id: label
        text: control.text
        textFormat: Text.PlainText
        color: control.selected ? Theme.white : Theme.text
        font.pixelSize: 14
        font.weight: control.selected ? Font.Bold : Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: height / 2
        color: control.selected ? Theme.brand : Theme.surface
        border.width: control.selected ? 1.5 : 1
        border.color: control.selected ? Theme.brandHighlight : Theme.faint
        Behavior on color { ColorAnimation { duration: Theme.componentMs } }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.down ? Theme.press : control.hovered ? Theme.hover : "transparent"
        }
    }
}
