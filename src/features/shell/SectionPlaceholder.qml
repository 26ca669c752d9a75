import QtQuick
import QtQuick.Controls
import Orvane.Theme
import Orvane.L10n
import Orvane.State
import Orvane.Widgets

// A browsing section until its screen lands: the waiting card without a playlist, otherwise the section
// header with its sync controls.
Rectangle {
    id: section
    // 0 live TV, 1 movies, 2 series
    property int kind: 0

    readonly property var titleKeys: ["live_ready_title", "movies_ready_title", "series_ready_title"]
    readonly property var glyphs: [Icons.liveTv, Icons.movie, Icons.videoCollection]
    // qmllint disable type
    readonly property real count: kind === 0 ? AppState.liveCount
                                : kind === 1 ? AppState.movieCount : AppState.seriesCount
    // qmllint enable type
    readonly property string subtitle: {
        const amount = kind === 0 ? count + " " + (L10n.tr("channels") + L10n.rebind) : String(count)
        return amount + "  ·  " + AppState.activePlaylistName
    }

    color: Theme.background

    Loader {
        anchors.fill: parent
        active: !AppState.hasActivePlaylist
        sourceComponent: EmptyPlaylistWaitingCard {}
    }

    Item {
        objectName: "sectionContent"
        anchors.fill: parent
        visible: AppState.hasActivePlaylist

        Row {
            id: header
            x: 20
            y: 16
            width: parent.width - 40
            spacing: 12
            Column {
                width: header.width - refresh.width - header.spacing
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "sectionTitle"
                    width: parent.width
                    text: L10n.tr(section.titleKeys[section.kind]) + L10n.rebind
                    color: Theme.text
                    elide: Text.ElideRight
                    font.pixelSize: Theme.headline3
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "sectionSubtitle"
                    width: parent.width
                    text: section.subtitle
                    color: Theme.muted
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.captionSize
                }
            }
            IconButton {
                id: refresh
                objectName: "refreshButton"
                anchors.verticalCenter: parent.verticalCenter
                glyph: Icons.refresh
                tip: (L10n.tr("refresh_playlist") + L10n.rebind)
                enabled: !AppState.isSyncing
                busy: AppState.isSyncing
                onClicked: AppState.requestSync()
            }
        }

        Item {
            id: rule
            y: header.y + header.height + 12
            width: parent.width
            height: 3
            ProgressBar {
                objectName: "syncProgress"
                width: parent.width
                height: 3
                visible: AppState.isSyncing || AppState.isSyncingEpg
                indeterminate: true
            }
            Rectangle {
                objectName: "headerDivider"
                width: parent.width
                height: 1
                visible: !(AppState.isSyncing || AppState.isSyncingEpg)
                color: Theme.hairline
            }
        }

        Row {
            objectName: "syncError"
            visible: AppState.lastSyncError !== ""
            x: 20
            y: rule.y + rule.height + 10
            width: parent.width - 40
            spacing: 8
            Icon {
                id: errorIcon
                glyph: Icons.errorOutline
                size: 18
                color: Theme.error
            }
            Text {
                width: parent.width - errorIcon.width - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: AppState.lastSyncError
                color: Theme.error
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.secondarySize
            }
        }

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            spacing: 12
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: section.glyphs[section.kind]
                size: 40
                color: Theme.dim
            }
            Text {
                objectName: "sectionBody"
                visible: section.count === 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: (L10n.tr("section_ready_sync_desc") + L10n.rebind)
                color: Theme.muted
                font.pixelSize: Theme.bodySize
            }
        }
    }
}
