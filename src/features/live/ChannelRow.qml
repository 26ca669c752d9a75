import QtQuick
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// One channel of the Live TV list: logo, name, the channel number or now/next, and the favourite heart at
// the end. The list gives the current row the focus; the arrow towards the end reaches the heart and back.
GlassCard {
    id: row
    required property int index
    required property string name
    required property string logoUrl
    required property real number
    required property bool isFavorite
    required property bool hasNow
    required property string nowTitle
    required property real nowProgress
    required property bool hasNext
    required property string nextTitle
    required property string nextStart
    readonly property Item heart: heart

    signal play(int row)
    signal favorite(int row)

    // The list is the focus stop; a row takes focus as its current item, never as a stop of its own.
    activeFocusOnTab: false
    focus: ListView.isCurrentItem
    interactive: true
    radius: 14
    cardPadding: 12
    Accessible.name: name
    onTapped: {
        ListView.view.currentIndex = index
        play(index)
    }

    Keys.onRightPressed: (event) => row.towardsHeart(event, !row.mirrored)
    Keys.onLeftPressed: (event) => row.towardsHeart(event, row.mirrored)
    function towardsHeart(event, forward) {
        event.accepted = forward
        if (forward)
            heart.forceActiveFocus(Qt.TabFocusReason)
    }

    Item {
        width: parent.width
        height: Math.max(48, text.implicitHeight)

        PosterImage {
            id: logo
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 10
            fit: Image.PreserveAspectFit
            decodeWidth: 128
            fallbackIcon: Icons.tv
            url: row.logoUrl
            title: row.name
        }

        Column {
            id: text
            anchors.left: logo.right
            anchors.leftMargin: 12
            anchors.right: heart.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3

            Text {
                objectName: "channelName"
                horizontalAlignment: Text.AlignLeft
                width: parent.width
                text: row.name
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "channelNumber"
                horizontalAlignment: Text.AlignLeft
                width: parent.width
                visible: !row.hasNow
                text: "#" + row.number
                color: Theme.muted
                font.pixelSize: Theme.captionSize
            }
            Text {
                objectName: "nowLine"
                horizontalAlignment: Text.AlignLeft
                visible: row.hasNow
                width: parent.width
                text: (L10n.tr("epg_now") + L10n.rebind) + "  " + row.nowTitle
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.muted
                font.pixelSize: Theme.captionSize
            }
            Rectangle {
                visible: row.hasNow
                width: parent.width
                height: 3
                radius: 1.5
                color: Theme.faint
                Rectangle {
                    objectName: "nowProgress"
                    // Anchored, so that it fills from the start side under mirroring.
                    anchors.left: parent.left
                    width: parent.width * Math.max(0, Math.min(1, row.nowProgress))
                    height: parent.height
                    radius: 1.5
                    color: Theme.brand
                }
            }
            Text {
                objectName: "nextLine"
                horizontalAlignment: Text.AlignLeft
                visible: row.hasNow && row.hasNext
                width: parent.width
                text: (L10n.tr("epg_next") + L10n.rebind) + "  " + row.nextStart + "  " + row.nextTitle
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.dim
                font.pixelSize: Theme.captionSize
            }
        }

        IconButton {
            id: heart
            objectName: "favoriteButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            glyph: row.isFavorite ? Icons.favorite : Icons.favoriteBorder
            iconColor: row.isFavorite ? Theme.brandHighlight : Theme.dim
            tip: (L10n.tr("favorites") + L10n.rebind)
            Accessible.checkable: true
            Accessible.checked: row.isFavorite
            onClicked: row.favorite(row.index)
            Keys.onRightPressed: (event) => row.backToRow(event, row.mirrored)
            Keys.onLeftPressed: (event) => row.backToRow(event, !row.mirrored)
        }
    }
    function backToRow(event, back) {
        event.accepted = back
        if (back)
            row.forceActiveFocus(Qt.TabFocusReason)
    }
}
