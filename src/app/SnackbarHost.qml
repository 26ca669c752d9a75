import QtQuick
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// Draws the current Toast message floating above the bottom edge.
Item {
    id: host
    property real bottomMargin: 24

    Rectangle {
        id: bar
        objectName: "snackbar"
        visible: opacity > 0
        opacity: Toast.message !== "" ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 160 } }
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: host.bottomMargin
        width: Math.min(host.width - 32, Math.max(240, label.implicitWidth + 40))
        height: label.implicitHeight + 28
        radius: Theme.snackRadius
        color: Theme.raised
        border.width: 1
        border.color: Theme.strongHairline
        LayoutMirroring.enabled: L10n.isRightToLeft

        Text {
            id: label
            objectName: "snackbarText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 40)
            text: Toast.message
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 14
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
