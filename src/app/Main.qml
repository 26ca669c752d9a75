import QtQuick
import QtQuick.Window
import Orvane.Theme

Window {
    id: window
    width: 1280
    height: 800
    minimumWidth: 480
    minimumHeight: 360
    visible: true
    color: Theme.background
    title: "Orvane Player"

    AppRoot {
        anchors.fill: parent
    }
}
