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
    Flickable {
        width: parent.width
        height: Math.min(220, description.implicitHeight)
        visible: description.text !== ""
        contentHeight: description.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Text {
            id: description
            width: parent.width
            text: sheet.details.description || ""
            color: Theme.text
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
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
