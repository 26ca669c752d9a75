import QtQuick
import Orvane.Theme

// Now/next box of a live channel: the current programme with its elapsed share, and the next one if known.
Rectangle {
    id: strip
    property string nowTitle: ""
    property string nowRange: ""
    property real progress: 0
    property string nextTitle: ""
    property string nextStart: ""
    property string nowLabel: ""
    property string nextLabel: ""
    readonly property bool hasNext: nextTitle !== ""

    implicitWidth: 360
    implicitHeight: content.implicitHeight + 20
    radius: 12
    color: Theme.alpha(Theme.background, 0.82)
    border.width: 1
    border.color: Theme.faint

    Column {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6

        Row {
            width: parent.width
            spacing: 8
            Text {
                id: nowTag
                text: strip.nowLabel
                color: Theme.brandHighlight
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: Theme.tracking(text, 1.2)
            }
            Text {
                width: parent.width - nowTag.width - range.width - 2 * parent.spacing
                text: strip.nowTitle
                // Guide text: never read as markup.
                textFormat: Text.PlainText
                color: Theme.text
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.secondarySize
                font.weight: Font.DemiBold
            }
            Text {
                id: range
                text: strip.nowRange
                color: Theme.muted
                font.pixelSize: Theme.captionSize
            }
        }
        Rectangle {
            objectName: "progressTrack"
            width: parent.width
            height: 3
            radius: 1.5
            color: Theme.faint
            Rectangle {
                objectName: "progressBar"
                anchors.left: parent.left // fills from the start side: from the right in Arabic
                width: parent.width * Math.max(0, Math.min(1, strip.progress))
                height: parent.height
                radius: 1.5
                color: Theme.brand
            }
        }
        Row {
            visible: strip.hasNext
            width: parent.width
            spacing: 8
            Text {
                id: nextTag
                text: strip.nextLabel
                color: Theme.dim
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: Theme.tracking(text, 1.2)
            }
            Text {
                width: parent.width - nextTag.width - start.width - 2 * parent.spacing
                text: strip.nextTitle
                // Guide text: never read as markup.
                textFormat: Text.PlainText
                color: Theme.muted
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.captionSize
            }
            Text {
                id: start
                text: strip.nextStart
                color: Theme.dim
                font.pixelSize: Theme.captionSize
            }
        }
    }
}
