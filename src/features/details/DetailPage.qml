import QtQuick
import QtQuick.Window
import Orvane.Theme
import Orvane.Widgets
import Orvane.L10n

// Frame of the movie and series pages: a vertically scrolling page whose picture header collapses into a
// pinned bar with the back button, and a centred content column. The page scrolls to whatever takes the
// key focus, so a remote user always sees the focused control.
FocusScope {
    id: page
    property string headerUrl: ""
    property string headerTitle: ""
    property string fallbackIcon: Icons.movie
    property real headerHeight: 300
    property real maxContentWidth: 760
    property Item initialFocusItem: null
    default property alias content: column.data
    // Rows listed below the content (episodes): a model and a delegate as for a ListView.
    property alias model: flick.model
    property alias delegate: flick.delegate
    // Width and start of the content column, for the rows.
    readonly property real contentWidth: column.width
    readonly property real contentX: column.x
    readonly property alias flickable: flick
    readonly property real barHeight: 56
    // A short window keeps room below the header for the title and the first controls.
    readonly property real shownHeaderHeight: Math.max(120, Math.min(headerHeight, height - 200))
    // 0 with the header fully shown, 1 once it has collapsed into the bar.
    readonly property real collapse: Math.max(0, Math.min(1, (flick.contentY - flick.originY - (shownHeaderHeight - barHeight - 48)) / 48))

    // Scrolls the page so that `item` (inside the content) is shown below the pinned bar.
    function reveal(item) {
        if (!item || !page.isInside(item, flick.contentItem))
            return
        const r = item.mapToItem(flick.contentItem, 0, 0, item.width, item.height)
        const top = flick.contentY + barHeight + 8
        const bottom = flick.contentY + flick.height - 16
        let y = flick.contentY
        if (r.y + r.height > bottom)
            y += r.y + r.height - bottom
        if (r.y < y + barHeight + 8)
            y = r.y - barHeight - 8
        if (r.y < top || r.y + r.height > bottom)
            flick.contentY = Math.max(flick.originY, Math.min(y, flick.originY + flick.contentHeight - flick.height))
    }
    // One step of a remote through `item` when it runs past the view: down (1) or up (-1). Answers whether
    // the page moved; at the item's end the arrow goes on to the next control.
    function scrollThrough(item, direction) {
        const r = item.mapToItem(flick.contentItem, 0, 0, item.width, item.height)
        const step = Math.max(40, (flick.height - barHeight) * 0.6)
        let y = flick.contentY
        if (direction > 0 && r.y + r.height > y + flick.height - 16)
            y = Math.min(y + step, r.y + r.height - flick.height + 16)
        else if (direction < 0 && r.y < y + barHeight + 8)
            y = Math.max(y - step, r.y - barHeight - 8)
        y = Math.max(flick.originY, Math.min(y, flick.originY + flick.contentHeight - flick.height))
        if (Math.abs(y - flick.contentY) < 1)
            return false
        flick.contentY = y
        return true
    }
    function isInside(item, container) {
        for (let i = item; i; i = i.parent) {
            if (i === container)
                return true
        }
        return false
    }

    Window.onActiveFocusItemChanged: page.reveal(Window.activeFocusItem)

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    // The page scrolls as one list: the picture and the content column form its header, the rows of
    // `model` (episodes) follow, and only the rows near the view exist.
    ListView {
        id: flick
        objectName: "detailFlickable"
        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        spacing: 10
        cacheBuffer: 400
        currentIndex: -1
        // Arrow keys belong to the focus navigator.
        keyNavigationEnabled: false

        header: Item {
            id: top
            width: flick.width
            height: page.shownHeaderHeight - 24 + column.height + (flick.count > 0 ? 16 : 0)
            Component.onCompleted: column.parent = top

            PosterImage {
                objectName: "headerImage"
                width: parent.width
                height: page.shownHeaderHeight
                url: page.headerUrl
                title: page.headerTitle
                radius: 0
                fit: Image.PreserveAspectCrop
                fallbackIcon: page.fallbackIcon
                decodeWidth: 900
            }
            // Fades the picture into the page towards the bottom.
            Rectangle {
                width: parent.width
                height: page.shownHeaderHeight
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.alpha(Theme.background, 0.35) }
                    GradientStop { position: 0.55; color: Theme.alpha(Theme.background, 0.25) }
                    GradientStop { position: 1; color: Theme.background }
                }
            }
        }
        footer: Item {
            width: flick.width
            height: 48
        }
    }

    // Moved into the list's header once that exists.
    Column {
        id: column
        width: Math.max(0, Math.min(page.maxContentWidth, flick.width - 40))
        x: (flick.width - width) / 2
        y: page.shownHeaderHeight - 24
        spacing: 16
    }

    // The pinned bar: transparent over the picture, solid once the header has collapsed.
    Rectangle {
        id: bar
        objectName: "pinnedBar"
        anchors.left: parent.left
        anchors.right: parent.right
        height: page.barHeight
        color: Theme.alpha(Theme.background, page.collapse)

        IconButton {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.arrowBack
            rotation: L10n.isRightToLeft ? 180 : 0
            tip: L10n.tr("back") + L10n.rebind
            onClicked: Navigator.back()
        }
        Text {
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            opacity: page.collapse
            visible: opacity > 0
            text: page.headerTitle
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: Theme.titleSize
            font.weight: Font.Bold
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignLeft
        }
    }
}
