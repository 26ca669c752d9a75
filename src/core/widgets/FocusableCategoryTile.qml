import QtQuick
import Orvane.Theme

// One entry of the category column. The column owns focus (it is one focus stop) and tells the tile
// whether it is the focused one.
Item {
    id: tile
    property string label: ""
    property string glyph: ""
    property int count: -1
    property bool selected: false
    property bool locked: false
    property bool showClosedLock: false
    property bool focused: false
    signal tapped()

    readonly property bool accented: focused || selected

    implicitHeight: Math.max(44, row.implicitHeight + 20)
    Accessible.role: Accessible.ListItem
    Accessible.name: label
    Accessible.selected: selected

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: tile.focused ? Theme.alpha(Theme.brand, 0.24)
             : tile.selected ? Theme.alpha(Theme.brand, 0.16)
             : hover.hovered ? Theme.hover : "transparent"
        border.width: tile.focused ? 2 : tile.selected ? 1 : 0
        border.color: tile.focused ? Theme.brandHighlight : Theme.alpha(Theme.brand, 0.35)
        Behavior on color { ColorAnimation { duration: Theme.componentMs } }
        Behavior on border.color { ColorAnimation { duration: Theme.componentMs } }
    }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10

        Icon {
            id: tileIcon
            objectName: "tileIcon"
            visible: tile.glyph !== ""
            anchors.verticalCenter: parent.verticalCenter
            glyph: tile.glyph
            size: 16
            color: tile.accented ? Theme.brandHighlight : Theme.muted
        }
        Text {
            objectName: "tileLabel"
            anchors.verticalCenter: parent.verticalCenter
            // Not from x: a mirrored Row places by width, and x then feeds back into the width (polish loop).
            width: row.width - (tileIcon.visible ? tileIcon.width + row.spacing : 0) - trailing.width
                   - (trailing.width > 0 ? row.spacing : 0)
            text: tile.label
            // Category names come from the catalogue: never read as markup.
            textFormat: Text.PlainText
            // Set, so that mirroring puts a Latin name at the start too.
            horizontalAlignment: Text.AlignLeft
            color: tile.accented ? Theme.text : Theme.muted
            font.pixelSize: Theme.secondarySize
            font.weight: tile.accented ? Font.Bold : Font.Medium
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    Row {
        id: trailing
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 12
        spacing: 6
        Text {
            objectName: "tileCount"
            visible: tile.count > 0
            anchors.verticalCenter: parent.verticalCenter
            text: tile.count
            color: tile.accented ? Theme.brandHighlight : Theme.dim
            font.pixelSize: Theme.captionSize
            font.weight: Font.DemiBold
        }
        Icon {
            objectName: "tileLock"
            visible: tile.locked
            anchors.verticalCenter: parent.verticalCenter
            glyph: tile.showClosedLock ? Icons.lock : Icons.lockOpen
            size: 15
            color: tile.showClosedLock ? Theme.brandHighlight : Theme.dim
        }
    }

    HoverHandler { id: hover }
    TapHandler { onTapped: tile.tapped() }
}
