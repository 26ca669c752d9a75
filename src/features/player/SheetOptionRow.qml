import QtQuick
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.Widgets

// One choice of an option sheet: the label on one line, and a check mark on a highlighted row when it is the
// current choice.
T.Button {
    id: control
    property bool selected: false

    implicitHeight: 48
    leftPadding: 14
    rightPadding: 14
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected

    contentItem: Item {
        Text {
            anchors.left: parent.left
            anchors.right: mark.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: Theme.bodySize
            font.weight: control.selected ? Font.Bold : Font.Normal
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignLeft
        }
        Icon {
            id: mark
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            glyph: Icons.check
            size: 20
            color: Theme.brandHighlight
            visible: control.selected
        }
    }
    background: Rectangle {
        radius: Theme.chipRadius
        color: control.selected ? Theme.focusFill : control.down ? Theme.press : control.hovered ? Theme.hover : "transparent"
        border.width: control.visualFocus ? Theme.focusBorder : 0
        border.color: Theme.focusBorderColor
    }
}
