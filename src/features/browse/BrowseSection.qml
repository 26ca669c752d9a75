import QtQuick
import QtQuick.Controls
import Orvane.Theme
import Orvane.L10n
import Orvane.State
import Orvane.Widgets
import Orvane.Browse

// The frame of the Live TV, Movies and Series sections: the waiting card without a playlist; otherwise the
// header (category toggle on narrow windows, title, subtitle, the section's actions, refresh), the sync
// progress, the category column and the section's content beside it.
Rectangle {
    id: section
    property CategoryBrowser browser
    property string title: ""
    property string subtitle: ""
    property real totalCount: 0
    // Column width on wide windows (the Live TV column is a little wider).
    property real wideColumnWidth: 236
    // Extra header content (search field) below the title row.
    property alias headerExtra: extra.data
    // Action buttons before refresh.
    property alias actions: actionsRow.data
    // Whether a guide sync concerns this section (it shows programmes); a catalogue sync concerns them all.
    property bool showsGuideSync: false
    readonly property bool syncShown: AppState.isSyncing || (showsGuideSync && AppState.isSyncingEpg)
    // The list or grid.
    default property alias content: contentArea.data
    readonly property Item contentArea: contentArea
    readonly property CategorySidebarColumn categoryColumn: column

    // Layout classes follow the application window, not the section.
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property bool wide: windowWidth >= Theme.wideLayoutMin
    readonly property bool narrow: windowWidth < 540
    readonly property bool columnShown: !narrow || (browser && browser.showCategories)
    readonly property real columnWidth: wide ? wideColumnWidth : narrow ? 142 : 175

    color: Theme.background

    // A hidden section (another tab, or a page pushed over the shell) reloads once it is shown again.
    Binding {
        target: section.browser
        property: "shown"
        value: section.visible
    }

    Loader {
        anchors.fill: parent
        active: !AppState.hasActivePlaylist
        sourceComponent: EmptyPlaylistWaitingCard {}
    }

    Item {
        objectName: "sectionContent"
        anchors.fill: parent
        visible: AppState.hasActivePlaylist

        Column {
            id: header
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 12

            Row {
                id: titleRow
                width: parent.width
                spacing: 8
                IconButton {
                    id: toggle
                    objectName: "categoryToggle"
                    visible: section.narrow
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: section.browser && section.browser.showCategories ? Icons.menuOpen : Icons.menu
                    tip: (L10n.tr("categories") + L10n.rebind)
                    onClicked: section.browser.showCategories = !section.browser.showCategories
                }
                Column {
                    width: titleRow.width - actionsRow.width - refresh.width - titleRow.spacing * 2
                           - (toggle.visible ? toggle.width + titleRow.spacing : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "sectionTitle"
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width
                        text: section.title
                        textFormat: Text.PlainText
                        color: Theme.text
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Theme.headline3
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "sectionSubtitle"
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width
                        text: section.subtitle
                        // Holds the playlist's name: never read as markup.
                        textFormat: Text.PlainText
                        color: Theme.muted
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Theme.captionSize
                    }
                }
                Row {
                    id: actionsRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                }
                IconButton {
                    id: refresh
                    objectName: "refreshButton"
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: Icons.refresh
                    tip: (L10n.tr("refresh_playlist") + L10n.rebind)
                    enabled: AppState.hasActivePlaylist && !AppState.isSyncing
                    busy: AppState.isSyncing
                    onClicked: section.browser.refresh()
                }
            }
            Item {
                id: extra
                width: parent.width
                height: childrenRect.height
                visible: children.length > 0
            }
        }

        Item {
            id: rule
            y: header.y + header.height + 10
            width: parent.width
            height: 3
            ProgressBar {
                objectName: "syncProgress"
                width: parent.width
                height: 3
                visible: section.syncShown
                indeterminate: true
            }
            Rectangle {
                objectName: "headerDivider"
                width: parent.width
                height: 1
                visible: !section.syncShown
                color: Theme.hairline
            }
        }

        Row {
            id: syncError
            objectName: "syncError"
            visible: AppState.lastSyncError !== ""
            x: 16
            y: rule.y + rule.height + 8
            width: parent.width - 32
            height: visible ? implicitHeight : 0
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
                textFormat: Text.PlainText
                color: Theme.error
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.secondarySize
            }
        }

        Item {
            id: body
            anchors.top: syncError.visible ? syncError.bottom : rule.bottom
            anchors.topMargin: syncError.visible ? 8 : 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            CategorySidebarColumn {
                id: column
                objectName: "categoryColumn"
                visible: section.columnShown
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: section.columnWidth
                categories: section.browser ? section.browser.categories : []
                counts: section.browser ? section.browser.counts : ({})
                totalCount: section.totalCount
                selectedId: section.browser ? section.browser.selectedCategoryId : allId
                lockedIds: section.browser ? section.browser.lockedIds : []
                parentalUnlocked: AppState.parentalUnlocked
                onCategoryTapped: (id, needsUnlock) => section.browser.categoryTapped(id, needsUnlock)
            }
            Rectangle {
                id: columnDivider
                visible: column.visible
                anchors.left: column.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: 1
                color: Theme.hairline
            }
            Item {
                id: contentArea
                objectName: "contentArea"
                anchors.left: column.visible ? columnDivider.right : parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
            }
        }
    }
}
