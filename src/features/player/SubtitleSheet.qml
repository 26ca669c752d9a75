import QtQuick
import Orvane.Player
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// Subtitle track: "Off", then the tracks the engine reported when the sheet opened.
BottomSheet {
    id: sheet
    property PlayerController player
    // Taken when the sheet opens; not refreshed while it is open.
    property var tracks: []

    objectName: "subtitleSheet"
    title: L10n.tr("subtitles") + L10n.rebind
    onAboutToShow: {
        tracks = player.subtitleTracks
        player.sheetOpened()
    }
    onClosed: player.sheetClosed()

    SheetOptionRow {
        objectName: "subtitleOff"
        width: parent.width
        text: L10n.tr("subtitle_off") + L10n.rebind
        selected: sheet.player && sheet.player.selectedSubtitleId === "no"
        onClicked: {
            sheet.player.selectSubtitleTrack("no")
            sheet.close()
        }
    }
    ListView {
        objectName: "subtitleList"
        width: parent.width
        // From the row count: an empty view has no content height to start from.
        height: Math.min(count * 52 - 4, 260)
        visible: count > 0
        clip: true
        spacing: 4
        boundsBehavior: Flickable.StopAtBounds
        model: sheet.tracks
        delegate: SheetOptionRow {
            required property var modelData
            width: ListView.view.width
            text: modelData.label
            selected: sheet.player && sheet.player.selectedSubtitleId === modelData.id
            onClicked: {
                sheet.player.selectSubtitleTrack(modelData.id)
                sheet.close()
            }
        }
    }
}
