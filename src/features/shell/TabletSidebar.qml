import QtQuick
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.Widgets

// Wide-window navigation: logo, the active playlist (opens the playlist manager) and the four sections.
Rectangle {
    id: sidebar
    property var items: []
    property int selectedIndex: 0
    property string activePlaylistName: ""
    property bool hasActivePlaylist: false
    signal select(int index)
    signal managePlaylists()

    color: Theme.panel

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            x: 16
            y: 20
            width: sidebar.width - 32
            spacing: 18

            OrvaneLogo { size: 32 }

            FocusRing {
                id: chipRing
                objectName: "playlistChip"
                visible: sidebar.hasActivePlaylist
                width: parent.width
                height: 44
                radius: 12
                T.AbstractButton {
                    id: chip
                    objectName: "playlistChipButton"
                    anchors.fill: parent
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: sidebar.activePlaylistName
                    onClicked: sidebar.managePlaylists()
                    Keys.onReturnPressed: chip.clicked()
                    Keys.onEnterPressed: chip.clicked()
                    background: Rectangle {
                        radius: 12
                        color: chip.down ? Theme.press : chip.hovered ? Theme.hover : Theme.surface
                        border.width: 1
                        border.color: Theme.hairline
                    }
                    contentItem: Row {
                        leftPadding: 12
                        rightPadding: 10
                        spacing: 10
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: Theme.positive
                        }
                        Text {
                            objectName: "playlistName"
                            anchors.verticalCenter: parent.verticalCenter
                            width: chip.width - 8 - swap.width - 3 * parent.spacing - 22
                            text: sidebar.activePlaylistName
                            textFormat: Text.PlainText
                            // Set, so that mirroring puts a Latin name at the start too.
                            horizontalAlignment: Text.AlignLeft
                            color: Theme.text
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        Icon {
                            id: swap
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: Icons.swapHoriz
                            size: 18
                            color: Theme.muted
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 6
                Repeater {
                    model: sidebar.items
                    SidebarNavButton {
                        required property var modelData
                        required property int index
                        objectName: "sidebarNav" + index
                        width: parent.width
                        text: modelData.label
                        glyph: modelData.glyph
                        selected: index === sidebar.selectedIndex
                        onClicked: sidebar.select(index)
                    }
                }
            }
        }
    }
}
