import QtQuick
import QtQuick.Templates as T
import Orvane.Theme

// On/off switch in the theme's colours. It shows the stored state only: a click asks for the change
// (`clicked`) and the switch moves once the state has it, so it never drifts from what is stored.
T.Switch {
    id: control
    checkable: false
    implicitWidth: 52
    implicitHeight: 44
    padding: 0
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked

    indicator: Rectangle {
        x: control.mirrored ? 0 : control.width - width
        anchors.verticalCenter: parent.verticalCenter
        width: 46
        height: 26
        radius: 13
        color: control.checked ? Theme.brand : Theme.raised
        border.width: control.visualFocus ? Theme.focusBorder : 1
        border.color: control.visualFocus ? Theme.focusBorderColor : Theme.hairline
        Behavior on color { ColorAnimation { duration: Theme.componentMs } }

        Rectangle {
            readonly property real travel: parent.width - width - 6
            x: 3 + (control.mirrored ? (control.checked ? 0 : travel) : (control.checked ? travel : 0))
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            radius: 10
            color: control.checked ? Theme.white : Theme.muted
            Behavior on x { NumberAnimation { duration: Theme.componentMs } }
        }
    }
    contentItem: Item {}
}
