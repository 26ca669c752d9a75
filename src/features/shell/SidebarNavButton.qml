import QtQuick
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.Widgets

// One sidebar entry. The icon font has a single style, so selection is marked by colour alone.
T.AbstractButton {
    id: button
    property string glyph: ""
    property bool selected: false
    readonly property bool focusedLook: visualFocus

    implicitWidth: 200
    implicitHeight: 48
    hoverEnabled: true
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.selected: selected
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Select) {
            button.clicked()
            event.accepted = true
        }
    }

    background: Rectangle {
        radius: 14
        color: button.focusedLook ? Theme.alpha(Theme.brand, 0.24)
             : button.selected ? Theme.alpha(Theme.brand, 0.16)
             : button.hovered ? Theme.hover : "transparent"
        border.width: button.focusedLook ? 2 : button.selected ? 1 : 0
        border.color: button.focusedLook ? Theme.brandHighlight : Theme.alpha(Theme.brand, 0.35)
        Behavior on color { ColorAnimation { duration: Theme.navMs } }
        Behavior on border.color { ColorAnimation { duration: Theme.navMs } }
    }

    contentItem: Row {
        leftPadding: 14
        rightPadding: 14
        spacing: 12
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            glyph: button.glyph
            size: 21
            color: button.focusedLook || button.selected ? Theme.brandHighlight : Theme.muted
            Behavior on color { ColorAnimation { duration: Theme.navMs } }
        }
        Text {
            objectName: "navLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.focusedLook || button.selected ? Theme.text : Theme.muted
            font.pixelSize: 14
            font.weight: button.focusedLook || button.selected ? Font.Bold : Font.Medium
            Behavior on color { ColorAnimation { duration: Theme.navMs } }
        }
    }
}
