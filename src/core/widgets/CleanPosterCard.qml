import QtQuick
import QtQuick.Templates as T
import Orvane.Theme

// Poster above a one-line title; one focusable region. `badge`: undefined or null shows no chip, any text
// (the empty one included) shows it.
T.AbstractButton {
    id: card
    property string title: ""
    property string imageUrl: ""
    property var badge: undefined
    property string fallbackIcon: Icons.movie
    signal tapped()

    readonly property bool focusedLook: visualFocus
    readonly property bool hasBadge: badge !== undefined && badge !== null

    implicitWidth: 160
    implicitHeight: 286
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    onClicked: tapped()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Select) {
            tapped()
            event.accepted = true
        }
    }

    contentItem: Item {
        PosterImage {
            id: poster
            anchors.top: parent.top
            width: parent.width
            height: parent.height - caption.height - 8
            url: card.imageUrl
            title: card.title
            radius: 12
            fit: Image.PreserveAspectCrop
            decodeWidth: 360
            fallbackIcon: card.fallbackIcon
        }
        Rectangle {
            anchors.fill: poster
            radius: 12
            color: card.down ? Theme.press : card.hovered ? Theme.hover : "transparent"
            border.width: card.focusedLook ? 2.2 : 1
            border.color: card.focusedLook ? Theme.brandHighlight : Theme.faint
            Behavior on border.color { ColorAnimation { duration: Theme.componentMs } }
        }
        Rectangle {
            objectName: "badge"
            visible: card.hasBadge
            anchors.top: poster.top
            anchors.right: poster.right
            anchors.margins: 8
            width: badgeText.implicitWidth + 12
            height: 20
            radius: 6
            color: Theme.alpha(Theme.background, 0.78)
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: card.hasBadge ? String(card.badge) : ""
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 11
                font.weight: Font.Bold
            }
        }
        Text {
            id: caption
            objectName: "caption"
            anchors.bottom: parent.bottom
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: card.focusedLook ? Theme.brandHighlight : Theme.text
            font.pixelSize: Theme.secondarySize
            font.weight: Font.Bold
        }
    }
}
