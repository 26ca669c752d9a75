import QtQuick
import Orvane.Player
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// Audio track: the tracks the engine reported when the sheet opened, or a note that there are none.
BottomSheet {
    id: sheet
    property PlayerController player
    // Taken when the sheet opens; not refreshed while it is open.
    property var tracks: []

    objectName: "audioSheet"
    title: L10n.tr("audio_track") + L10n.rebind
    onAboutToShow: {
        tracks = player.audioTracks
        player.sheetOpened()
    }
    onClosed: player.sheetClosed()

    ListView {
        objectName: "audioList"
        width: parent.width
        // From the row count: an empty view has no content height to start from.
        height: Math.min(count * 52 - 4, 280)
        visible: count > 0
        clip: true
        spacing: 4
        boundsBehavior: Flickable.StopAtBounds
        model: sheet.tracks
        delegate: SheetOptionRow {
            required property var modelData
            width: ListView.view.width
            text: modelData.label
            selected: sheet.player && sheet.player.selectedAudioId === modelData.id
            onClicked: {
                sheet.player.selectAudioTrack(modelData.id)
                sheet.close()
            }
        }
    }
    Text {
        objectName: "noTracks"
        visible: sheet.tracks.length === 0
        width: parent.width
        text: L10n.tr("no_tracks_available") + L10n.rebind
        color: Theme.muted
        font.pixelSize: Theme.bodySize
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
}
