import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Orvane.Theme

// Round icon-only button with a tooltip text (also its accessible name); `busy` swaps the icon for a spinner.
T.Button {
    id: control
    property string glyph: ""
    property real iconSize: 22
    property color iconColor: Theme.text
    property string tip: ""
    property bool busy: false

    implicitWidth: 44
    implicitHeight: 44
    Accessible.role: Accessible.Button
    Accessible.name: tip

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            visible: !control.busy
            glyph: control.glyph
            size: control.iconSize
            color: control.iconColor
            opacity: control.enabled ? 1 : 0.45
        }
        Spinner {
            anchors.centerIn: parent
            visible: control.busy
            running: control.busy
            size: control.iconSize - 4
        }
    }
    background: Rectangle {
        radius: width / 2
        color: control.down ? Theme.press : control.hovered ? Theme.hover : "transparent"
        border.width: control.visualFocus ? Theme.focusBorder : 0
        border.color: Theme.focusBorderColor
    }

    ToolTip.text: tip
    // A control that is hidden or disabled under the pointer (the player's HUD fading out) keeps its
    // hover: the tip goes with it anyway.
    ToolTip.visible: tip !== "" && hovered && enabled && visible
    ToolTip.delay: 500
}
