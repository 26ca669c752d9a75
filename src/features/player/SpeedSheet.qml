import QtQuick
import Orvane.Player
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// Playback speed: one chip per speed, the current one selected.
BottomSheet {
    id: sheet
    property PlayerController player
    readonly property var speeds: [0.5, 0.75, 1.0, 1.25, 1.5, 2.0]
    readonly property Item initialFocusItem: chips.itemAt(Math.max(0, speeds.indexOf(player ? player.rate : 1)))

    objectName: "speedSheet"
    title: L10n.tr("playback_speed") + L10n.rebind
    onAboutToShow: player.sheetOpened()
    onClosed: player.sheetClosed()

    Flow {
        width: parent.width
        spacing: 10
        Repeater {
            id: chips
            model: sheet.speeds
            ChoiceChip {
                required property real modelData
                objectName: "speed_" + modelData
                text: modelData.toFixed(modelData * 10 % 1 === 0 ? 1 : 2) + "x"
                selected: sheet.player && Math.abs(sheet.player.rate - modelData) < 0.001
                onClicked: {
                    sheet.player.setRate(modelData)
                    sheet.close()
                }
            }
        }
    }
}
