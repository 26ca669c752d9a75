import QtQuick
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// Shown by the browsing sections while no playlist is active; keeps asking for remote playlists.
Item {
    id: waiting
    readonly property alias poller: poller

    RemotePoller { id: poller }

    GlassCard {
        objectName: "waitingCard"
        anchors.centerIn: parent
        width: Math.min(440, waiting.width - 48)
        radius: 20
        leftPadding: 28
        rightPadding: 28
        topPadding: 34
        bottomPadding: 34
        Text {
            objectName: "contactText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: poller.contactText(L10n.language)
            color: Theme.muted
            font.pixelSize: 15
            font.weight: Font.Medium
        }
    }
}
