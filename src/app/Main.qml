import QtQuick
import QtQuick.Window

Window {
    id: window
    width: 1280
    height: 800
    visible: true
    color: "#08090D"
    title: "Orvane Player"

    SplashScreen {
        anchors.fill: parent
    }
}
