import QtQuick
import Orvane.Theme
import Orvane.Widgets
import Orvane.L10n

// A programme's details: on-air mark, title, times and channel, description, and "Watch channel".
BottomSheet {
    id: sheet
    objectName: "programDetails"
    // {onAir, title, line, description}
    property var details: ({})
    property int row: -1
    signal watch(int row)

    onOpened: watchButton.forceActiveFocus(Qt.TabFocusReason)
    onAboutToShow: descriptionView.contentY = 0

    Text {
        objectName: "onAirLabel"
        visible: sheet.details.onAir === true
        text: (L10n.tr("epg_on_air") + L10n.rebind).toUpperCase()
        color: Theme.brandHighlight
        font.pixelSize: Theme.captionSize
        font.weight: Font.Bold
        font.letterSpacing: 1.2
    }
    Text {
        width: parent.width
        text: sheet.details.title || ""
        color: Theme.text
        font.pixelSize: Theme.headline4
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        textFormat: Text.PlainText
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        width: parent.width
        text: sheet.details.line || ""
        color: Theme.muted
        font.pixelSize: Theme.secondarySize
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
    // A reading stop while the description scrolls: Up and Down read it, and leave it at its ends.
    Flickable {
        id: descriptionView
        objectName: "programDescription"
        width: parent.width
        height: Math.min(220, description.implicitHeight)
        visible: description.text !== ""
        contentHeight: description.implicitHeight
        interactive: contentHeight > height
        activeFocusOnTab: interactive
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.StaticText
        Accessible.name: description.text

        function scrollBy(pixels) {
            const target = Math.max(0, Math.min(contentHeight - height, contentY + pixels))
            if (target === contentY)
                return false
            contentY = target
            return true
        }
        Keys.onDownPressed: (event) => { event.accepted = scrollBy(48) }
        Keys.onUpPressed: (event) => { event.accepted = scrollBy(-48) }
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_PageDown || event.key === Qt.Key_PageUp) {
                scrollBy(event.key === Qt.Key_PageDown ? height - 24 : 24 - height)
                event.accepted = true
            }
        }

        Text {
            id: description
            width: parent.width
            text: sheet.details.description || ""
            color: Theme.text
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Rectangle {
            y: descriptionView.contentY
            width: descriptionView.width
            height: descriptionView.height
            radius: 8
            color: "transparent"
            border.width: Theme.focusBorder
            border.color: Theme.focusBorderColor
            visible: descriptionView.activeFocus
        }
    }
    Item {
        width: 1
        height: 4
    }
    FilledButton {
        id: watchButton
        objectName: "watchChannel"
        width: parent.width
        glyph: Icons.playArrow
        text: L10n.tr("epg_watch_channel") + L10n.rebind
        onClicked: {
            const row = sheet.row
            sheet.close()
            sheet.watch(row)
        }
    }
}
