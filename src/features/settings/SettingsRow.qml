import QtQuick
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// One settings line: tinted icon box, title and subtitle, optional chevron. With `actionable` it is one
// focusable button; without it, it neither takes focus nor reacts to clicks.
T.AbstractButton {
    id: row
    property string glyph: ""
    property color tint: Theme.text
    property string title: ""
    property string subtitle: ""
    property bool actionable: true
    property bool chevron: actionable

    enabled: actionable
    activeFocusOnTab: actionable
    hoverEnabled: actionable
    implicitHeight: Math.max(72, texts.implicitHeight + 28)
    leftPadding: 14
    rightPadding: 14
    Accessible.role: actionable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title + ", " + subtitle

    contentItem: Item {
        Rectangle {
            id: iconBox
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: 12
            color: Theme.alpha(row.tint, 0.14)
            Icon {
                anchors.centerIn: parent
                glyph: row.glyph
                size: 21
                color: row.tint
            }
        }
        Column {
            id: texts
            anchors.left: iconBox.right
            anchors.leftMargin: 14
            anchors.right: chevronIcon.visible ? chevronIcon.left : parent.right
            anchors.rightMargin: chevronIcon.visible ? 8 : 0
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "rowTitle"
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.titleSize
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft // mirrored under right-to-left
            }
            Text {
                objectName: "rowSubtitle"
                width: parent.width
                text: row.subtitle
                textFormat: Text.PlainText
                color: Theme.muted
                font.pixelSize: 13
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft // mirrored under right-to-left
            }
        }
        Icon {
            id: chevronIcon
            objectName: "rowChevron"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: row.chevron
            // The glyph does not mirror with the layout; pick the one pointing away from the text.
            glyph: L10n.isRightToLeft ? Icons.chevronLeft : Icons.chevronRight
            size: 22
            color: Theme.dim
        }
    }
    background: Rectangle {
        radius: 12
        color: row.down ? Theme.press : row.hovered ? Theme.hover : "transparent"
        border.width: row.visualFocus ? Theme.focusBorder : 0
        border.color: Theme.focusBorderColor
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Select && row.actionable) {
            row.clicked()
            event.accepted = true
        }
    }
}
