import QtQuick
import QtQuick.Window
import Orvane.State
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

    // The first frame shows the splash alone; the rest of the interface loads right after it.
    SplashScreen {
        anchors.fill: parent
        visible: app.status !== Loader.Ready
        errorText: AppState.startupError
    }
    Loader {
        id: app
        anchors.fill: parent
        focus: true
        active: false
        source: "qrc:/qt/qml/Orvane/App/AppRoot.qml"
    }
    onFrameSwapped: app.active = true
}
