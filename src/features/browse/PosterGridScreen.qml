import QtQuick
import Orvane.Theme
import Orvane.L10n
import Orvane.State
import Orvane.Widgets
import Orvane.Browse

// The Movies and Series sections: search, sort and a poster grid paged 120 at a time beside the category
// column. Like a remote: the grid is one focus stop whose current card moves with the arrows; Up from its
// first row goes to the search field, the leading arrow from its first column to the category column.
BrowseSection {
    id: screen
    property PosterGridController controller
    property string titleKey: ""
    property string fallbackIcon: Icons.movie
    readonly property alias grid: grid
    readonly property alias searchField: search

    // Window width less the shell's sidebar on wide windows and the category column when shown.
    readonly property real availableWidth: windowWidth - (wide ? 248 : 0) - (columnShown ? columnWidth : 0)
    readonly property int columns: availableWidth >= 820 ? 5 : availableWidth >= 600 ? 4
                                 : availableWidth >= 380 ? 3 : 2

    browser: controller
    // qmllint disable type
    totalCount: controller.kind === "series" ? AppState.seriesCount : AppState.movieCount
    // qmllint enable type
    title: (L10n.tr(titleKey) + L10n.rebind)
    subtitle: totalCount + "  ·  " + AppState.activePlaylistName
    Component.onCompleted: controller.start()

    function focusGrid() {
        if (grid.count > 0)
            grid.forceActiveFocus(Qt.TabFocusReason)
    }

    actions: [
        IconButton {
            id: sortButton
            objectName: "sortButton"
            glyph: Icons.sort
            tip: (L10n.tr("sort_newest") + L10n.rebind)
            onClicked: sortMenu.open()

            SortMenu {
                id: sortMenu
                objectName: "sortMenu"
                x: sortButton.LayoutMirroring.enabled ? 0 : sortButton.width - width
                y: sortButton.height + 4
                current: screen.controller.sortKey
                onChosen: (key) => screen.controller.changeSort(key)
            }
        }
    ]

    headerExtra: [
        SearchField {
            id: search
            objectName: "searchField"
            width: parent ? parent.width : 0
            text: screen.controller.searchText
            onTextEdited: screen.controller.searchText = text
            onCleared: screen.controller.clearSearch()
            onDownPressed: screen.focusGrid()
        }
    ]

    Spinner {
        objectName: "gridSpinner"
        anchors.centerIn: parent
        visible: screen.controller.loading && screen.controller.itemCount === 0
    }

    Text {
        objectName: "emptyText"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: !screen.controller.loading && screen.controller.itemCount === 0
        text: screen.totalCount > 0 ? (L10n.tr("no_results") + L10n.rebind)
                                    : (L10n.tr("section_ready_sync_desc") + L10n.rebind)
        textFormat: Text.PlainText
        color: Theme.muted
        font.pixelSize: Theme.bodySize
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }

    GridView {
        id: grid
        objectName: "posterGrid"
        readonly property real cardWidth: cellWidth - 14
        // Half the 14 px between columns on either side of a card, so the outer edges get 14 px too.
        anchors.fill: parent
        anchors.leftMargin: 7
        anchors.rightMargin: 7
        visible: count > 0
        clip: true
        model: screen.controller.model
        cellWidth: Math.floor(width / screen.columns)
        // On very short windows a card is capped to the height left above the bottom bar, so the focused one
        // is seen whole.
        cellHeight: Math.min(Math.round(cardWidth / 0.56) + 18, Math.max(120, height - 96))
        topMargin: 14
        bottomMargin: 110
        activeFocusOnTab: true
        keyNavigationEnabled: true
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: cellHeight * 2
        Accessible.role: Accessible.List
        Accessible.name: screen.title

        delegate: Item {
            id: cell
            required property int index
            required property string title
            required property string posterUrl
            required property var badge
            readonly property alias card: card
            // The grid is the focus stop; its current card holds the focus inside it.
            readonly property bool holdsFocus: GridView.isCurrentItem && grid.activeFocus
            onHoldsFocusChanged: if (holdsFocus) card.forceActiveFocus(Qt.TabFocusReason)
            Component.onCompleted: if (holdsFocus) card.forceActiveFocus(Qt.TabFocusReason)
            width: grid.cellWidth
            height: grid.cellHeight

            CleanPosterCard {
                id: card
                objectName: "posterCard"
                x: 7
                width: grid.cardWidth
                height: grid.cellHeight - 18
                activeFocusOnTab: false
                title: cell.title
                imageUrl: cell.posterUrl
                badge: cell.badge
                fallbackIcon: screen.fallbackIcon
                onTapped: {
                    grid.currentIndex = cell.index
                    screen.controller.open(cell.index)
                }
            }
        }

        // The controller keeps the current card across a reload of the same list (a heart given on a detail
        // page, a sync, the PIN) and starts a new list (category, search, sort, playlist) at its first card.
        Binding {
            target: screen.controller
            property: "currentRow"
            value: grid.currentIndex
        }
        Connections {
            target: screen.controller
            function onPositionRestored(row) {
                grid.currentIndex = row
                if (row >= 0)
                    grid.positionViewAtIndex(row, GridView.Contain)
            }
        }

        // A reset model leaves no current card; focus arriving always lands on one.
        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
        onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, GridView.Contain)

        // Leaving the grid at its edges; everything else is the grid's own key navigation.
        Keys.onPressed: (event) => {
            const leading = LayoutMirroring.enabled ? Qt.Key_Right : Qt.Key_Left
            if (event.key === Qt.Key_Up && currentIndex < screen.columns) {
                search.forceActiveFocus(Qt.TabFocusReason)
                event.accepted = true
            } else if (event.key === leading && currentIndex % screen.columns === 0 && screen.columnShown) {
                screen.categoryColumn.list.forceActiveFocus(Qt.TabFocusReason)
                event.accepted = true
            } else {
                event.accepted = false
            }
        }

        // Next page when the end is 400 px away or closer.
        function checkEnd() {
            if (count > 0 && contentY + height >= originY + contentHeight + bottomMargin - 400)
                screen.controller.loadMore()
        }
        onContentYChanged: checkEnd()
        onContentHeightChanged: checkEnd()
    }
}
