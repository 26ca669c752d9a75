import QtQuick
import Orvane.Player
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// Video fit: Fit, Fill, 16:9 and 4:3, the current mode checked.
BottomSheet {
    id: sheet
    property PlayerController player
    readonly property Item initialFocusItem: rows.itemAt(player ? player.aspectMode : 0)

    objectName: "aspectSheet"
    title: L10n.tr("aspect_ratio") + L10n.rebind
    onAboutToShow: player.sheetOpened()
    onClosed: player.sheetClosed()

    Repeater {
        id: rows
        model: [
            { label: L10n.tr("aspect_fit") + L10n.rebind, mode: PlayerController.Fit },
            { label: L10n.tr("aspect_fill") + L10n.rebind, mode: PlayerController.Fill },
            { label: "16:9", mode: PlayerController.Ratio16x9 },
            { label: "4:3", mode: PlayerController.Ratio4x3 }
        ]
        SheetOptionRow {
            required property var modelData
            required property int index
            objectName: "aspect_" + index
            width: parent ? parent.width : 0
            text: modelData.label
            selected: sheet.player && sheet.player.aspectMode === modelData.mode
            onClicked: {
                sheet.player.aspectMode = modelData.mode
                sheet.close()
            }
        }
    }
}
