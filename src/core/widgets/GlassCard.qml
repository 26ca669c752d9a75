import QtQuick
import QtQuick.Templates as T
import Orvane.Theme

// Framed card on a dark diagonal gradient. With `interactive` it is one focusable, clickable region that
// emits `tapped` on a click or the activation keys, and shows the focused look (2 px focus-accent border and
// a soft brand glow); without it, it never takes focus from the keys. Children are laid out inside the
// padding: give them `width: parent.width`.
T.AbstractButton {
    id: card
    property bool interactive: false
    property real radius: Theme.cardRadius
    property color borderColor: Theme.faint
    property real cardPadding: 16
    default property alias content: holder.data
    signal tapped()

    readonly property bool focusedLook: interactive && activeFocus

    activeFocusOnTab: interactive
    hoverEnabled: interactive
    padding: cardPadding
    implicitWidth: holder.childrenRect.width + leftPadding + rightPadding
    implicitHeight: holder.childrenRect.height + topPadding + bottomPadding
    Accessible.role: interactive ? Accessible.Button : Accessible.Grouping
    onClicked: if (interactive) tapped()

    contentItem: Item {
        id: holder
    }

    background: Item {
        // Soft glow: rings fading outwards, cheaper than a blur pass per card.
        Rectangle {
            visible: card.focusedLook
            anchors.fill: parent
            anchors.margins: -4
            radius: card.radius + 4
            color: "transparent"
            border.width: 4
            border.color: Theme.alpha(Theme.brand, 0.2)
        }
        Rectangle {
            visible: card.focusedLook
            anchors.fill: parent
            anchors.margins: -8
            radius: card.radius + 8
            color: "transparent"
            border.width: 4
            border.color: Theme.alpha(Theme.brand, 0.12)
        }
        Rectangle {
            visible: card.focusedLook
            anchors.fill: parent
            anchors.margins: -12
            radius: card.radius + 12
            color: "transparent"
            border.width: 4
            border.color: Theme.alpha(Theme.brand, 0.06)
        }
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.gradientStart }
                GradientStop { position: 1; color: Theme.gradientEnd }
            }
            border.width: card.focusedLook ? 2 : 1
            border.color: card.focusedLook ? Theme.brandHighlight : card.borderColor
            Behavior on border.color { ColorAnimation { duration: Theme.componentMs } }
        }
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            visible: card.interactive
            color: card.down ? Theme.press
                 : card.focusedLook ? Theme.alpha(Theme.brand, 0.14)
                 : card.hovered ? Theme.hover : "transparent"
            Behavior on color { ColorAnimation { duration: Theme.componentMs } }
        }
    }

    Keys.onPressed: (event) => {
        if (interactive && event.key === Qt.Key_Select) {
            tapped()
            event.accepted = true
        }
    }
}
