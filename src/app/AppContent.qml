import QtQuick
import QtQuick.Window
import Orvane.State
import Orvane.Theme

// Everything inside the main window, whoever made the window: the host's, or Main.qml for the tools.
Item {
    id: content
    focus: true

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

    Binding {
        target: content.Window.window
        property: "color"
        value: Theme.background
    }
    Binding {
        target: content.Window.window
        property: "minimumWidth"
        value: 480
    }
    Binding {
        target: content.Window.window
        property: "minimumHeight"
        value: 360
    }
    Connections {
        target: content.Window.window
        function onFrameSwapped() {
            app.active = true;
        }
    }
}
