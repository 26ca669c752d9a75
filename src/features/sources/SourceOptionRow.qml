import QtQuick
import Orvane.Theme
import Orvane.Widgets
import Orvane.L10n

// One choice of the add-source sheet: icon tile, title with a small badge, description and a chevron.
// The emphasised row is drawn in the brand colours.
GlassCard {
    id: row
    property string badge: ""
    property string glyph: ""
    property string title: ""
    property string description: ""
    property bool emphasised: false

    interactive: true
    borderColor: emphasised ? Theme.alpha(Theme.brand, 0.4) : Theme.faint
    Accessible.name: title

    Item {
        width: parent.width
        implicitHeight: Math.max(tile.height, texts.implicitHeight)

        Rectangle {
            id: tile
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            radius: 14
            color: row.emphasised ? Theme.alpha(Theme.brand, 0.16) : Theme.raised
            border.width: 1
            border.color: row.emphasised ? Theme.alpha(Theme.brand, 0.35) : Theme.hairline
            Icon {
                anchors.centerIn: parent
                glyph: row.glyph
                size: 24
                color: row.emphasised ? Theme.brandHighlight : Theme.text
            }
        }

        Column {
            id: texts
            anchors.left: tile.right
            anchors.leftMargin: 14
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Flow {
                width: parent.width
                spacing: 8
                Text {
                    horizontalAlignment: Text.AlignLeft
                    text: row.title
                    color: Theme.text
                    font.pixelSize: Theme.titleSize
                    font.weight: Font.Bold
                    width: Math.min(implicitWidth, parent.width)
                    wrapMode: Text.Wrap
                }
                Text {
                    horizontalAlignment: Text.AlignLeft
                    text: row.badge
                    color: row.emphasised ? Theme.brandHighlight : Theme.dim
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    font.letterSpacing: 1.2
                    font.capitalization: Font.AllUppercase
                    topPadding: 4
                }
            }
            Text {
                horizontalAlignment: Text.AlignLeft
                text: row.description
                color: Theme.muted
                font.pixelSize: Theme.secondarySize
                width: parent.width
                wrapMode: Text.Wrap
            }
        }

        Icon {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            glyph: L10n.isRightToLeft ? Icons.chevronLeft : Icons.chevronRight
            size: 22
            color: Theme.muted
        }
    }
}
