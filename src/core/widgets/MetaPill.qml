import QtQuick
import Orvane.Theme

// Small text pill of the detail screens (year, rating, genre, series meta).
Rectangle {
    property alias text: label.text
    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 10
    radius: 8
    color: Theme.surface
    border.width: 1
    border.color: Theme.faint
    Text {
        id: label
        anchors.centerIn: parent
        // Catalogue text: never read as markup, and cut to the pill's width.
        width: Math.min(implicitWidth, parent.width - 20)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.muted
        font.pixelSize: Theme.captionSize
        font.weight: Font.DemiBold
    }
}
