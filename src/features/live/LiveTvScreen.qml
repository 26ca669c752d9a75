import QtQuick
import QtQuick.Controls
import QtQml
import Orvane.Theme
import Orvane.L10n
import Orvane.State
import Orvane.Widgets
import Orvane.Browse
import Orvane.Live

// The Live TV section: the channels of the selected category with what is on now and next.
// The channel list is one focus stop like a remote expects: Up/Down move the current row, Enter plays it,
// the arrow towards the end reaches the row's heart and back.
BrowseSection {
    id: screen
    readonly property LiveTvController controller: liveController
    readonly property ListView channelList: list

    browser: liveController
    wideColumnWidth: 240
    showsGuideSync: true
    title: (L10n.tr("live_ready_title") + L10n.rebind)
    // qmllint disable type
    readonly property real liveCount: AppState.liveCount
    // qmllint enable type
    subtitle: liveCount + " " + (L10n.tr("channels") + L10n.rebind) + "  \u00b7  " + AppState.activePlaylistName
    totalCount: liveCount

    LiveTvController {
        id: liveController
    }
    Component.onCompleted: liveController.start()

    actions: [
        IconButton {
            objectName: "guideButton"
            glyph: Icons.timeline
            tip: (L10n.tr("epg_guide") + L10n.rebind)
            onClicked: liveController.openGuide()
        }
    ]

    Spinner {
        objectName: "channelsSpinner"
        anchors.centerIn: parent
        visible: liveController.loading && liveController.itemCount === 0
        running: visible
        size: 28
    }

    Column {
        objectName: "channelsEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 360)
        spacing: 12
        visible: !liveController.loading && liveController.itemCount === 0
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: Icons.liveTv
            size: 40
            color: Theme.muted
        }
        Text {
            objectName: "channelsEmptyText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.muted
            font.pixelSize: Theme.bodySize
            text: screen.liveCount > 0 ? (L10n.tr("no_results") + L10n.rebind)
                                         : (L10n.tr("section_ready_sync_desc") + L10n.rebind)
        }
    }

    ListView {
        id: list
        objectName: "channelList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        topMargin: 12
        visible: liveController.itemCount > 0
        clip: true
        spacing: 8
        // qmllint disable type
        model: liveController.channels
        // qmllint enable type
        cacheBuffer: 400
        activeFocusOnTab: true
        keyNavigationEnabled: true
        highlightFollowsCurrentItem: true
        boundsBehavior: Flickable.StopAtBounds
        footer: Item { width: 1; height: 110 }
        Accessible.role: Accessible.List
        Accessible.name: (L10n.tr("live_ready_title") + L10n.rebind)
        ScrollBar.vertical: ScrollBar {}

        delegate: ChannelRow {
            width: ListView.view.width
            onPlay: (row) => screen.controller.play(row)
            onFavorite: (row) => screen.controller.toggleFavorite(row)
        }

        // The controller keeps the current row across a reload of the same list and starts a new list (another
        // category or playlist) at its top; it asks now/next for the rows near the screen.
        Binding {
            target: liveController
            property: "currentRow"
            value: list.currentIndex
        }
        Connections {
            target: liveController
            function onPositionRestored(row) {
                list.currentIndex = row
                if (row >= 0)
                    list.positionViewAtIndex(row, ListView.Contain)
                list.reportViewport()
            }
        }
        function reportViewport() {
            if (count === 0)
                return
            const first = indexAt(width / 2, contentY + topMargin)
            const last = indexAt(width / 2, contentY + height - 1)
            const top = first >= 0 ? first : Math.max(0, currentIndex)
            liveController.setViewport(top, last >= top ? last : top + Math.ceil(height / 60))
        }
        onHeightChanged: reportViewport()

        function nearEnd() {
            return contentY - originY + height >= contentHeight - 400
        }
        onContentYChanged: {
            reportViewport()
            if (nearEnd())
                screen.controller.loadMore()
        }
        onContentHeightChanged: if (count > 0 && nearEnd()) screen.controller.loadMore()
    }
}
