import QtQuick
import Orvane.Theme
import Orvane.Widgets

// One category of the lock list: name, lock state icon and the switch.
Item {
    id: row
    property string name: ""
    property bool locked: false
    signal switched(bool locked)

    implicitHeight: 56

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: lockIcon.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.name
        textFormat: Text.PlainText
        // Set explicitly so that mirroring moves it to the start side; a name in another script than
        // the interface would otherwise align to its own side.
        horizontalAlignment: Text.AlignLeft
        color: Theme.text
        font.pixelSize: Theme.bodySize
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Icon {
        id: lockIcon
        anchors.right: lockSwitch.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        glyph: row.locked ? Icons.lock : Icons.lockOpen
        size: 18
        color: row.locked ? Theme.brandHighlight : Theme.muted
    }
    LockSwitch {
        id: lockSwitch
        objectName: "lockSwitch"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        checked: row.locked
        Accessible.name: row.name
        onClicked: row.switched(!row.locked)
    }
}
