import QtQuick
import QtQuick.Templates as T
import Orvane.Epg
import Orvane.State
import Orvane.Theme
import Orvane.Widgets
import Orvane.L10n

// The programme guide: category chips above a 24-hour grid, one row per channel. The grid is one focus
// stop that walks its cells like a remote (the controller holds the focused cell); it is laid out left to
// right in every language.
Item {
    id: page
    objectName: "epgGuide"
    property alias controller: guide
    property alias grid: grid
    readonly property Item gridItem: grid
    readonly property Item backItem: backButton
    // The category the page opens on: the one the Live TV screen shows.
    property string startCategoryId: ""
    // Read by the focus navigator when the page opens.
    readonly property Item initialFocusItem: guide.rowCount > 0 ? gridItem : backItem

    EpgGuideController {
        id: guide
        objectName: "epgGuideController"
        windowWidth: page.width
        onRevealRequested: grid.revealNow()
        onRowsChanged: {
            if (grid.activeFocus)
                grid.enter()
        }
    }
    Component.onCompleted: guide.start(startCategoryId)

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Item {
        id: topBar
        width: parent.width
        height: 64
        IconButton {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            glyph: L10n.isRightToLeft ? Icons.chevronRight : Icons.arrowBack
            tip: L10n.tr("back") + L10n.rebind
            onClicked: Navigator.back()
        }
        Text {
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: refreshButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.tr("epg_guide") + L10n.rebind
            color: Theme.text
            font.pixelSize: Theme.appBarTitleSize
            font.weight: Font.Bold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconButton {
            id: refreshButton
            objectName: "refreshGuide"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.refresh
            busy: AppState.isSyncingEpg
            enabled: AppState.hasActivePlaylist && !AppState.isSyncingEpg
            tip: L10n.tr("refresh_playlist") + L10n.rebind
            onClicked: guide.syncEpg()
        }
    }

    ListView {
        id: chips
        objectName: "categoryChips"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        height: 44
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        model: guide.categories

        function focusSelected() {
            for (let i = 0; i < count; ++i) {
                if (model[i].id === guide.selectedCategoryId) {
                    positionViewAtIndex(i, ListView.Contain)
                    const chip = itemAtIndex(i)
                    if (chip)
                        chip.forceActiveFocus(Qt.TabFocusReason)
                    return
                }
            }
        }

        delegate: T.Button {
            id: chip
            required property var modelData
            required property int index
            readonly property bool selected: modelData.id === guide.selectedCategoryId
            readonly property bool locked: modelData.locked === true
            readonly property bool closedLock: locked && !AppState.parentalUnlocked

            y: 4
            height: 36
            leftPadding: 14
            rightPadding: 14
            implicitWidth: Math.min(260, contentItem.implicitWidth + leftPadding + rightPadding)
            text: index === 0 ? L10n.tr("all_categories") + L10n.rebind : modelData.name
            Accessible.role: Accessible.RadioButton
            Accessible.name: text
            Accessible.checkable: true
            Accessible.checked: selected
            onClicked: guide.categoryTapped(modelData.id, closedLock)

            contentItem: Row {
                spacing: 6
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: chip.locked
                    glyph: chip.closedLock ? Icons.lock : Icons.lockOpen
                    size: 16
                    color: chip.closedLock ? Theme.brandHighlight : Theme.muted
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 220)
                    text: chip.text
                    color: chip.selected ? Theme.white : Theme.text
                    font.pixelSize: Theme.secondarySize
                    font.weight: chip.selected ? Font.Bold : Font.Medium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
            }
            background: Rectangle {
                radius: height / 2
                color: chip.selected ? Theme.brand : Theme.surface
                border.width: chip.visualFocus ? Theme.focusBorder : 1
                border.color: chip.visualFocus ? Theme.focusBorderColor
                                               : chip.selected ? Theme.brandHighlight : Theme.faint
                Behavior on color { ColorAnimation { duration: Theme.componentMs } }
            }
        }
    }

    Item {
        id: body
        anchors.top: chips.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Spinner {
            anchors.centerIn: parent
            size: 32
            visible: guide.loading && guide.rowCount === 0
            running: visible
        }

        Column {
            objectName: "guideEmpty"
            anchors.centerIn: parent
            width: Math.min(420, parent.width - 32)
            spacing: 12
            visible: !guide.loading && guide.rowCount === 0
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: Icons.timeline
                size: 48
                color: Theme.dim
            }
            Text {
                objectName: "guideEmptyTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: (AppState.isSyncingEpg ? L10n.tr("epg_updating") : L10n.tr("epg_no_data")) + L10n.rebind
                color: Theme.text
                font.pixelSize: Theme.titleSize
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.tr("epg_no_data_hint") + L10n.rebind
                color: Theme.muted
                font.pixelSize: Theme.secondarySize
                wrapMode: Text.Wrap
            }
        }

        // Time runs left to right in every language.
        Item {
            id: gridArea
            anchors.fill: parent
            visible: guide.rowCount > 0
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true

            Item {
                id: header
                width: parent.width
                height: 36
                clip: true

                Item {
                    x: -grid.contentX
                    width: guide.contentWidth
                    height: parent.height
                    Repeater {
                        model: guide.headerLabels
                        delegate: Item {
                            required property int index
                            required property string modelData
                            x: guide.channelColumnWidth + 90 * index
                            width: 90
                            height: 36
                            Rectangle {
                                width: 1
                                height: parent.height
                                color: Theme.faint
                            }
                            Text {
                                objectName: "timeLabel"
                                x: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: parent.modelData
                                color: Theme.muted
                                font.pixelSize: Theme.captionSize
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                }
                Rectangle {
                    width: guide.channelColumnWidth
                    height: parent.height
                    color: Theme.panel
                    Icon {
                        anchors.centerIn: parent
                        glyph: Icons.schedule
                        size: 18
                        color: Theme.muted
                    }
                    Rectangle {
                        anchors.right: parent.right
                        width: 1
                        height: parent.height
                        color: Theme.faint
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.faint
                }
            }

            ListView {
                id: grid
                objectName: "guideGrid"
                anchors.top: header.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                model: guide.rows
                contentWidth: guide.contentWidth
                flickableDirection: Flickable.HorizontalAndVerticalFlick
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: false
                activeFocusOnTab: true
                cacheBuffer: 128
                footer: Item {
                    width: 1
                    height: 40
                }
                Accessible.role: Accessible.Table
                Accessible.name: guide.focusText

                onContentXChanged: guide.setViewport(contentX, width)
                onWidthChanged: guide.setViewport(contentX, width)
                onActiveFocusChanged: {
                    if (activeFocus)
                        enter()
                }

                // The first rows are drawn: show the programmes on air from a half-hour mark.
                function revealNow() {
                    const x = guide.takeInitialReveal(width, height)
                    if (x >= 0)
                        contentX = x
                }
                function enter() {
                    shownRow = -1
                    show(guide.enterGrid(contentX, width))
                }
                property int shownRow: -1
                function show(x) {
                    if (contentX !== x)
                        contentX = x
                    // Only a row change can move the focused row out of view.
                    if (guide.focusRow >= 0 && guide.focusRow !== shownRow) {
                        shownRow = guide.focusRow
                        positionViewAtIndex(guide.focusRow, ListView.Contain)
                    }
                }
                function activateAt(row, cell) {
                    guide.focusAt(row, cell)
                    if (!activeFocus)
                        forceActiveFocus(Qt.MouseFocusReason)
                    activate()
                }
                function activate() {
                    if (guide.focusRow < 0)
                        return
                    if (guide.focusCell < 0) {
                        guide.playChannel(guide.focusRow)
                        return
                    }
                    details.row = guide.focusRow
                    details.details = guide.programDetails(guide.focusRow, guide.focusCell)
                    details.open()
                }

                Keys.onPressed: (event) => {
                    let direction = -1
                    if (event.key === Qt.Key_Left)
                        direction = EpgGuideController.Left
                    else if (event.key === Qt.Key_Right)
                        direction = EpgGuideController.Right
                    else if (event.key === Qt.Key_Up)
                        direction = EpgGuideController.Up
                    else if (event.key === Qt.Key_Down)
                        direction = EpgGuideController.Down
                    if (direction >= 0) {
                        const x = guide.moveFocus(direction, contentX, width)
                        if (x < 0)
                            chips.focusSelected()
                        else
                            show(x)
                        event.accepted = true
                        return
                    }
                    // A page is the rows the grid shows whole; Home and End go to the first and last row.
                    const page = Math.max(1, Math.floor(height / 64))
                    const rows = event.key === Qt.Key_PageDown ? page
                               : event.key === Qt.Key_PageUp ? -page
                               : event.key === Qt.Key_End ? guide.rowCount
                               : event.key === Qt.Key_Home ? -guide.rowCount : 0
                    if (rows !== 0) {
                        show(guide.moveRows(rows, contentX, width))
                        event.accepted = true
                        return
                    }
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Select) {
                        activate()
                        event.accepted = true
                    }
                }

                delegate: GuideRow {
                    width: guide.contentWidth
                    scrollX: grid.contentX
                    columnWidth: guide.channelColumnWidth
                    nowX: guide.nowX
                    timelineEnd: guide.contentWidth
                    showFocus: grid.activeFocus
                    onCellTapped: (cellIndex) => grid.activateAt(index, cellIndex)
                    onChannelTapped: grid.activateAt(index, -1)
                }
            }
        }
    }

    ProgramDetailsSheet {
        id: details
        onWatch: (row) => guide.playChannel(row)
    }
}
