import QtQuick
import Orvane.Theme
import Orvane.Widgets
import Orvane.L10n

// One episode: thumbnail with a play badge, its number in the focus accent, title and duration. The whole
// card plays the episode.
GlassCard {
    id: row
    required property int index
    required property real episodeNum
    required property string title
    required property string duration
    required property string thumbnailUrl
    required property string fallbackTitle
    readonly property string numberText: L10n.tr("episode") + L10n.rebind + " " + episodeNum

    interactive: true
    radius: 16
    cardPadding: 10
    Accessible.name: numberText + " " + title

    Item {
        width: parent.width
        height: 66

        Item {
            id: thumb
            width: 112
            height: 66
            anchors.left: parent.left
            PosterImage {
                anchors.fill: parent
                url: row.thumbnailUrl
                title: row.fallbackTitle
                radius: 10
                fit: Image.PreserveAspectCrop
                fallbackIcon: Icons.movie
                decodeWidth: 260
            }
            Rectangle {
                anchors.centerIn: parent
                width: 30
                height: 30
                radius: 15
                color: Theme.alpha(Theme.background, 0.7)
                border.width: 1
                border.color: Theme.faint
                Icon {
                    anchors.centerIn: parent
                    glyph: Icons.playArrow
                    size: 18
                    color: Theme.white
                }
            }
        }

        Column {
            anchors.left: thumb.right
            anchors.leftMargin: 14
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                width: parent.width
                text: row.numberText
                textFormat: Text.PlainText
                color: Theme.brandHighlight
                font.pixelSize: Theme.captionSize
                font.weight: Font.Bold
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
                maximumLineCount: 1
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                width: parent.width
                visible: row.duration !== ""
                text: row.duration
                textFormat: Text.PlainText
                color: Theme.muted
                font.pixelSize: Theme.captionSize
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }
    }
}
