import QtQuick
import Orvane.Theme
import Orvane.Widgets

// One channel row of the guide: the programme cells around the visible time, the now line and the channel
// cell pinned at the left edge of the visible area (it covers the programmes scrolled under it).
Item {
    id: row
    required property int index
    required property string name
    required property string logoUrl
    required property var cells
    required property bool channelFocused
    property real scrollX: 0
    property int columnWidth: 176
    property real nowX: 0
    property real timelineEnd: 0
    // The grid holds the keyboard focus (cells only show it then).
    property bool showFocus: false
    // Clicks: a programme (its index in the row) or the channel cell.
    signal cellTapped(int cellIndex)
    signal channelTapped()

    height: 64

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.faint
    }

    Repeater {
        model: row.cells
        delegate: Rectangle {
            id: cell
            objectName: "programCell"
            required property string title
            required property real cellLeft
            required property real cellWidth
            required property bool onAir
            required property string timeText
            required property bool cellFocused
            required property int cellIndex
            readonly property bool shownFocused: cellFocused && row.showFocus

            x: cellLeft
            y: 6
            width: cellWidth
            height: row.height - 12
            radius: 10
            color: onAir ? Theme.alpha(Theme.brand, 0.2) : Theme.surface
            border.width: shownFocused ? Theme.focusBorder : 1
            border.color: shownFocused ? Theme.focusBorderColor : onAir ? Theme.alpha(Theme.brand, 0.5) : Theme.faint

            TapHandler {
                onTapped: row.cellTapped(cell.cellIndex)
            }

            Column {
                x: 10
                width: Math.max(0, cell.width - 20)
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                visible: cell.width > 24
                Text {
                    width: parent.width
                    text: cell.title
                    color: Theme.text
                    font.pixelSize: Theme.secondarySize
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                Text {
                    width: parent.width
                    text: cell.timeText
                    color: Theme.muted
                    font.pixelSize: Theme.captionSize
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }

    Rectangle {
        objectName: "nowLine"
        x: row.nowX
        width: 2
        height: row.height
        color: Theme.alpha(Theme.brand, 0.85)
        visible: row.nowX >= row.columnWidth && row.nowX <= row.timelineEnd
    }

    Rectangle {
        id: channel
        objectName: "channelCell"
        x: row.scrollX
        width: row.columnWidth
        height: row.height
        color: Theme.panel
        readonly property bool shownFocused: row.channelFocused && row.showFocus

        TapHandler {
            onTapped: row.channelTapped()
        }

        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: Theme.faint
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.faint
        }
        PosterImage {
            id: logo
            objectName: "channelLogo"
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            url: row.logoUrl
            title: row.name
            radius: 7
            fit: Image.PreserveAspectFit
            fallbackIcon: Icons.tv
            decodeWidth: 96
        }
        Text {
            objectName: "channelName"
            anchors.left: logo.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.name
            color: Theme.text
            font.pixelSize: Theme.secondarySize
            font.weight: Font.Medium
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: 6
            color: "transparent"
            border.width: Theme.focusBorder
            border.color: Theme.focusBorderColor
            visible: channel.shownFocused
        }
    }
}
