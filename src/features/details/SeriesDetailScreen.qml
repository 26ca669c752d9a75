import QtQuick
import Orvane.Theme
import Orvane.Widgets
import Orvane.L10n
import Orvane.Details

// One series: artwork and metadata, the seasons as chips and the selected season's episodes; an episode
// plays with its season attached.
DetailPage {
    id: screen
    objectName: "seriesDetailScreen"
    property var item: ({})
    readonly property alias controller: series

    headerUrl: series.headerUrl
    headerTitle: series.title
    fallbackIcon: Icons.videoCollection
    headerHeight: 280
    maxContentWidth: 780
    initialFocusItem: favoriteButton
    model: series.episodes
    delegate: EpisodeRow {
        objectName: "episodeRow" + index
        x: screen.contentX
        width: screen.contentWidth
        onTapped: series.playEpisode(index)
        Keys.onUpPressed: (event) => {
            event.accepted = index === 0 && screen.focusSeasonStrip()
        }
    }

    SeriesDetailController {
        id: series
        item: screen.item
    }
    Component.onCompleted: series.start()

    // Up and Down step between the heart, the season strip and the episode rows as a remote expects,
    // whatever their horizontal positions; the focus navigator handles the rest.
    function focusPlot() {
        if (!plotStop.visible)
            return false
        plotStop.forceActiveFocus(Qt.TabFocusReason)
        return true
    }
    function focusSeasonStrip() {
        const index = series.selectedSeasonIndex
        if (!chips.visible || index < 0)
            return false
        chips.positionViewAtIndex(index, ListView.Contain)
        const cell = chips.itemAtIndex(index)
        if (!cell)
            return false
        // The ring is a focus scope: its chip holds the scope's focus.
        cell.forceActiveFocus(Qt.TabFocusReason)
        return true
    }
    function focusFirstEpisode() {
        const list = screen.flickable
        if (list.count === 0)
            return false
        let row = list.itemAtIndex(0)
        if (!row) {
            list.positionViewAtIndex(0, ListView.Contain)
            row = list.itemAtIndex(0)
        }
        if (!row)
            return false
        row.forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    Item {
        width: parent.width
        height: Math.max(titleText.height, favoriteRing.height)
        Text {
            id: titleText
            objectName: "detailTitle"
            anchors.left: parent.left
            anchors.right: favoriteRing.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: series.title
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: Theme.headline2
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        FocusRing {
            id: favoriteRing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 22
            FavoriteButton {
                id: favoriteButton
                objectName: "favoriteButton"
                favorite: series.isFavorite
                Accessible.name: L10n.tr(series.favoriteLabelKey) + L10n.rebind
                onClicked: series.toggleFavorite()
                Keys.onDownPressed: (event) => {
                    event.accepted = screen.focusPlot() || screen.focusSeasonStrip() || screen.focusFirstEpisode()
                }
            }
        }
    }

    Flow {
        id: pillFlow
        objectName: "metaPills"
        width: parent.width
        visible: series.metaPills.length > 0
        // Each cell carries the 10 px gap after its pill and the 8 px gap below it.
        Repeater {
            model: series.metaPills
            delegate: Item {
                id: pillCell
                required property string modelData
                width: pill.width + 10
                height: pill.implicitHeight + 8
                MetaPill {
                    id: pill
                    anchors.left: parent.left
                    width: Math.min(implicitWidth, Math.max(40, pillFlow.width - 10))
                    text: pillCell.modelData
                }
            }
        }
    }

    // A reading stop, as on the movie page: the arrows scroll a plot longer than the window, then go on.
    Item {
        id: plotStop
        objectName: "plotStop"
        width: parent.width
        height: plotText.height
        visible: series.plot !== ""
        activeFocusOnTab: true
        Accessible.role: Accessible.StaticText
        Accessible.name: series.plot
        Keys.onDownPressed: (event) => {
            event.accepted = screen.scrollThrough(plotStop, 1) || screen.focusSeasonStrip()
                             || screen.focusFirstEpisode()
        }
        Keys.onUpPressed: (event) => {
            if (!screen.scrollThrough(plotStop, -1))
                favoriteButton.forceActiveFocus(Qt.TabFocusReason)
            event.accepted = true
        }

        Text {
            id: plotText
            objectName: "plotText"
            horizontalAlignment: Text.AlignLeft
            width: parent.width
            text: series.plot
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
            lineHeight: 1.25
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -6
            radius: Theme.cardRadius
            color: "transparent"
            border.width: Theme.focusBorder
            border.color: Theme.focusBorderColor
            visible: plotStop.activeFocus
        }
    }

    Spinner {
        objectName: "detailSpinner"
        visible: series.loading
        running: visible
        size: 22
    }

    Text {
        objectName: "noEpisodes"
        width: parent.width
        visible: series.noEpisodes
        text: L10n.tr("no_episodes_found") + L10n.rebind
        color: Theme.muted
        font.pixelSize: Theme.bodySize
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }

    ListView {
        id: chips
        objectName: "seasonChips"
        width: parent.width
        height: 40
        visible: !series.loading && !series.noEpisodes
        orientation: ListView.Horizontal
        // Arrow keys belong to the focus navigator, which moves between the chips spatially.
        keyNavigationEnabled: false
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: series.seasons
        delegate: FocusRing {
            id: chipRing
            required property int index
            required property real modelData
            width: chip.implicitWidth
            height: 40
            radius: 20
            onFocusReport: (focused) => {
                if (focused)
                    chipRing.ListView.view.positionViewAtIndex(chipRing.index, ListView.Contain)
            }
            SeasonChip {
                id: chip
                objectName: "seasonChip" + chipRing.modelData
                focus: true
                width: chipRing.width
                height: 40
                selected: chipRing.modelData === series.selectedSeason
                text: L10n.tr("season") + L10n.rebind + " " + chipRing.modelData
                onClicked: series.selectSeason(chipRing.modelData)
                Keys.onUpPressed: {
                    if (!screen.focusPlot())
                        favoriteButton.forceActiveFocus(Qt.TabFocusReason)
                }
                Keys.onDownPressed: (event) => { event.accepted = screen.focusFirstEpisode() }
            }
        }
    }
}
