import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.Widgets

// Round transport button of the player: the primary one filled with the accent colour, the others dark. A
// 2.5 px white border while it has key focus, else a 1 px light one; the icon dims when disabled.
T.Button {
    id: control
    property string glyph: ""
    property real diameter: 48
    property bool primary: false
    property string tip: ""
    // A held OK key presses it again on every key repeat (the seek steps); read by the focus navigator.
    property bool repeatOnHold: false

    implicitWidth: diameter
    implicitHeight: diameter
    Accessible.role: Accessible.Button
    Accessible.name: tip

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            glyph: control.glyph
            size: Math.round(control.diameter * 0.54)
            color: Theme.white
            opacity: control.enabled ? 1 : 0.38
        }
    }
    background: Rectangle {
        radius: width / 2
        color: control.primary ? Theme.brand : Theme.alpha(Theme.background, 0.62)
        border.width: control.visualFocus ? Theme.focusBorder : 1
        border.color: control.visualFocus ? Theme.white : Theme.strongHairline
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.down ? Theme.press : control.hovered && control.enabled ? Theme.hover : "transparent"
        }
    }

    ToolTip.text: tip
    // A control that is hidden or disabled under the pointer (the player's HUD fading out) keeps its
    // hover: the tip goes with it anyway.
    ToolTip.visible: tip !== "" && hovered && enabled && visible
    ToolTip.delay: 500
}
